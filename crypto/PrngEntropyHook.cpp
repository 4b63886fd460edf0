/*
 * Installs one application-wide event filter that calls PrngAddEntropy for each event and lets the
 * event pass on.
 */
#include "crypto/PrngEntropyHook.h"

#include "crypto/PRNG.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace {

class TPrngEntropyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent*) override {
        PrngAddEntropy();
        return false; // the event goes on untouched
    }
};

// QPointer becomes null when the application deletes its child filter, so a later call installs a
// new one.
QPointer<TPrngEntropyFilter> installedFilter;

} // namespace

void InstallPrngEntropyHook(QCoreApplication& app) {
    if (installedFilter) {
        return;
    }
    installedFilter = new TPrngEntropyFilter(&app);
    app.installEventFilter(installedFilter);
}
