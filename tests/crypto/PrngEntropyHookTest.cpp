/*
 * Installs the event hook twice and sends five events. The pool index moving by exactly five shows
 * one stir per event and no doubled hook.
 */
#include "crypto/PrngEntropyHook.h"
#include "crypto/PRNG.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <gtest/gtest.h>

TEST(PrngEntropyHook, EveryDeliveredEventStirsOnePoolByte) {
    InstallPrngEntropyHook(*QCoreApplication::instance());
    InstallPrngEntropyHook(*QCoreApplication::instance()); // a second install adds nothing
    PrngInitUnit();
    QObject target;
    for (int i = 0; i < 5; ++i) {
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&target, &e);
    }
    EXPECT_EQ(PrngState.PoolIndex, 5);
}
