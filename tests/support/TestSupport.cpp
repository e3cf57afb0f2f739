// The test support library: fakes, the fake provider server and temporary settings.
#include "FakeAIBackend.h"
#include "FakeKeySender.h"
#include "FakePasteboard.h"
#include "FakePreviewPresenter.h"
#include "FakeSelectionSource.h"
#include "FakeStatusDisplay.h"
#include "FakeWorkspace.h"
#include "TempSettings.h"
