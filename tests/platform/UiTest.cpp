#include "platform/Ui.h"

#include <gtest/gtest.h>

TEST(Ui, BoxLinesBreakAtCarriageReturnsForDisplayOnly) {
    EXPECT_EQ(BoxDisplayText("Files encrypted: 3\rFiles wiped: 2"),
              QStringLiteral("Files encrypted: 3\nFiles wiped: 2"));
    EXPECT_EQ(BoxDisplayText("a\r\nb\nc\r"), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(BoxDisplayText("plain"), QStringLiteral("plain"));
}
