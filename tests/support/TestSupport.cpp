// The test support library: fakes, the fake provider server and temporary settings.
#include "tests/support/FakeAIBackend.h"
#include "tests/support/FakeKeySender.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/FakePreviewPresenter.h"
#include "tests/support/FakeSelectionSource.h"
#include "tests/support/FakeStatusDisplay.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempSettings.h"
