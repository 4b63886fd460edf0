/*
 * Installs a manual clock or a temporary settings folder for a scope; the default test folder is
 * kept in a function-local static so each scoped folder can hand the store back to it.
 */
#include "tests/support/TestScopes.h"

#include "platform/SettingsStore.h"

namespace {
QString& DefaultFolder() {
    static QString folder;
    return folder;
}
} // namespace

TScopedClock::TScopedClock() {
    SetClock(&clock_);
}

TScopedClock::~TScopedClock() {
    SetClock(nullptr);
}

TScopedSettingsFolder::TScopedSettingsFolder() {
    TSettingsStore::SetFolder(dir_.Path());
}

TScopedSettingsFolder::~TScopedSettingsFolder() {
    // Restores the default test folder, not whatever was set before, so nested scopes end on the
    // default.
    TSettingsStore::SetFolder(DefaultFolder());
}

void SetDefaultTestSettingsFolder(const QString& folder) {
    DefaultFolder() = folder;
    TSettingsStore::SetFolder(folder);
}
