#pragma once
// An application nobody here wrote (or the project's test editor) on the test desktop: started
// with a two-line document (in a terminal, a probe program that shows it and records what
// reaches it), a word or the first line selected the way a person does it there, and the
// document read back afterwards. Shared by the real-application tests and benchmark.

#include <QList>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

class RealApplication {
public:
    enum class Kind { Editor, Terminal, Vim, Emacs };

    struct Profile {
        QString name;
        QString program;
        QString windowClass; // exact WM_CLASS class name
        Kind kind;
        // Finds its focused control itself when asked over the accessibility bus (the
        // collection interface), so that no walk of its tree is needed.
        bool searchesItsOwnFocus = false;
    };

    // Every application of the suite, the test editor first.
    static const QList<Profile>& all();
    // The one named `name`, or none.
    static std::optional<Profile> named(const QString& name);
    // Whether the program is there to be started.
    static bool isInstalled(const Profile& profile);

    // The document: a misspelled word in the middle of the first line, a second line left alone.
    static const QString firstLine;
    static const QString secondLine;
    static const QString document;
    static const QString word;
    static const qsizetype wordStart;

    // `folder` holds the document and the probe's log; it outlives this object.
    RealApplication(Profile profile, QString folder);
    ~RealApplication();
    RealApplication(const RealApplication&) = delete;
    RealApplication& operator=(const RealApplication&) = delete;

    const Profile& profile() const { return m_profile; }
    bool isTestEditor() const;

    // Starts the application with the document (vim with the word or line already selected in
    // Visual mode) and focuses its window; none when it does not come up.
    std::optional<quint32> start(bool wholeLine);
    // Selects the word or the whole first line in `window` as a person does there.
    bool select(quint32 window, bool wholeLine) const;

    // What the probe in a terminal has recorded ("ready" first).
    QList<QByteArray> probeLines() const;
    // The document as the application has it now: saved and read back, or asked of gvim (not
    // for the test editor, which reports its text itself).
    QString documentNow() const;
    // A Vim expression evaluated by the running gvim.
    QString vimExpression(const QString& expression) const;
    // Asks the running emacs: (buffer modified, region active, C-c or C-v among the last keys).
    QString emacsState() const;

    // How velloby read the selection the last time, from its log: "[selection] read via
    // primary in 3 ms" gives "primary, read 3 ms", with the size and time of the accessibility
    // walk where there was one.
    static QString readPath(const QString& vellobyLog);

    // The first visible window of this exact class, once it is there.
    static std::optional<quint32> waitForClass(const QString& windowClass);

private:
    QByteArray readDocument() const;

    Profile m_profile;
    QString m_folder;
    QString m_documentPath;
    QString m_probeLog;
    QString m_vimServer;
    QString m_emacsServer;
    std::unique_ptr<QProcess> m_process;
};
