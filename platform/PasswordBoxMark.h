#pragma once
// The mark that a password box carries, so that nothing that stores dialog values keeps its text.
class QObject;

void MarkAsPasswordBox(QObject& control);
bool IsPasswordBox(const QObject& control);
