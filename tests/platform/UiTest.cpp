/*
 * Checks that MessageDisplayText turns carriage returns into line breaks for display only.
 * ShowError, run under the scripted UI, must still hand its box the original text.
 */
#include "platform/Ui.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

TEST(Ui, MessagesKeepTheirTextAndBreakLinesOnlyForDisplay) {
    const struct {
        const char* Text;
        const char* Shown;
    } cases[] = {{"one\rtwo", "one\ntwo"},
                 {"one\r\ntwo", "one\ntwo"},
                 {"one\ntwo", "one\ntwo"},
                 {"a\r\rb\r", "a\n\nb\n"},
                 {"a\r\nb\nc\r", "a\nb\nc\n"},
                 {"Files encrypted: 3\rFiles wiped: 2", "Files encrypted: 3\nFiles wiped: 2"},
                 {"no break", "no break"}};
    // Each "\r\n" pair becomes one break and each lone "\r" becomes its own break. For example,
    // "a\r\rb\r" becomes "a\n\nb\n", which has three breaks.
    for (const auto& c : cases) {
        EXPECT_EQ(MessageDisplayText(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Shown))
            << c.Text;
    }
    // The scripted UI records each message box in Boxes instead of showing it.
    TScriptedUi ui;
    ShowError(QStringLiteral("first line\rsecond line"));
    ASSERT_EQ(ui.Boxes.size(), 1u);
    // The box keeps the "\r" unchanged; conversion happens only when the text is displayed.
    EXPECT_EQ(ui.Boxes[0].Text, QStringLiteral("first line\rsecond line"));
}
