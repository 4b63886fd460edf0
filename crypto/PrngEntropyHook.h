#pragma once
// Stirs the random generator's pool with the arrival time of every event the application
// delivers on its main thread.
class QCoreApplication;

// Installs the application-wide event filter once; later calls do nothing.
void InstallPrngEntropyHook(QCoreApplication& app);
