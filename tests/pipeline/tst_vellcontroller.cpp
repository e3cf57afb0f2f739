#include <QtTest>
class TestVellController : public QObject { Q_OBJECT private Q_SLOTS: void placeholder() { QVERIFY(true); } };
QTEST_MAIN(TestVellController)
#include "tst_vellcontroller.moc"
