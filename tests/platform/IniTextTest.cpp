// The INI text of the settings against QSettings, which wrote every settings file before and
// reads what we write: the same values both ways, and the same reading of hand-made text.
#include "platform/IniText.h"
#include "tests/support/TestFiles.h"

#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Values with every escape, quote and @-form QSettings uses, under keys that need escaping.
TIniValues Tricky() {
    const QStringList texts = {
        "",
        "plain",
        " leading and trailing ",
        "a;b,c=d",
        "quote \" and back\\slash",
        QString("nul") + QChar(0) + "1 after it",
        "\x01"
        "1\x1f"
        "f then text",
        "\t\n\r\a\b\f\v",
        "line\r\nbreaks\r\n",
        "@at",
        "@@twice",
        "@String(x)",
        "@ByteArray(x)",
        "@Invalid()",
        QString::fromUtf8("caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 \x7F"),
        "/a/b|+.JPG|",
        QString(5000, QLatin1Char('x')),
    };
    const QStringList keys = {
        "MainWidth", "with space", "per%cent",  "caf\u00E9", "\u4E2D",      "a.b-c_d",
        "Sect/key",  "Sect/sub/x", "General/x", "[br]",      "semi;colon=", "Other section/k",
    };
    TIniValues values;
    for (int i = 0; i < texts.size(); ++i) {
        values.insert(keys[i % keys.size()] + QString::number(i), TIniValue{texts[i], true, {}});
    }
    return values;
}

TIniValues FromQSettings(const QString& path) {
    QSettings settings(path, QSettings::IniFormat);
    TIniValues values;
    for (const QString& key : settings.allKeys()) {
        const QVariant v = settings.value(key);
        const bool text =
            v.metaType().id() == QMetaType::QString || v.metaType().id() == QMetaType::QByteArray;
        values.insert(key, TIniValue{text ? v.toString() : QString(), text, {}});
    }
    return values;
}

// Our reading with the bytes of non-text values left out, to compare with QSettings'.
TIniValues WithoutRaw(TIniValues values) {
    for (TIniValue& v : values) {
        v.Raw.clear();
    }
    return values;
}

} // namespace

// Values as "key=text" lines (the bytes of the non-text ones in brackets), readable in failures.
void PrintTo(const TIniValues& values, std::ostream* os) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        *os << "\n  " << it.key().left(40).toStdString() << '='
            << (it->IsText ? it->Text.left(40).toStdString()
                           : "[" + it->Raw.left(40).toStdString() + "]");
    }
}

TEST(IniText, ReadsWhatQSettingsWritesAndWritesWhatItReads) {
    TTestDir dir;
    const TIniValues values = Tricky();
    {
        QSettings settings(dir.Path("theirs.ini"), QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            settings.setValue(it.key(), it.value().Text);
        }
    }
    const QByteArray theirs = ReadFileBytes(dir.Path("theirs.ini"));
    bool damaged = true;
    EXPECT_EQ(ParseIni(theirs, &damaged), values);
    EXPECT_FALSE(damaged);

    const QByteArray ours = FormatIni(values);
    EXPECT_EQ(ours, theirs) << "the same bytes as QSettings writes";
    dir.Write("ours.ini", ours);
    EXPECT_EQ(FromQSettings(dir.Path("ours.ini")), values);
    EXPECT_EQ(ParseIni(ours), values);
}

TEST(IniText, HandMadeTextReadsAsQSettingsReadsIt) {
    const char* const texts[] = {
        "a=1\nb = 2 \n  c=\t3\t\n",
        "; comment\na=1 ; after\nb=\"x;y\" ; after\n;c=3\n",
        "\xEF\xBB\xBF"
        "a=bom\n",
        "[General]\na=1\n[%General]\na=2\n[s t]\na=3\n[s%20t]\nb=4\n[ padded ]\nc=5\n",
        "a=1\na=2\n[s]\nk=1\n[t]\nk=2\n[s]\nk=3\n",
        "a=\"multi\nline\" value\nb=cont\\\ninued\nc=cont\\\r\ninued\n",
        "a=\\x41\\x4a4 \\101\\0x \\q\\?\\'\nb=\"  kept  \"\nc=  x  \"y\"  \n",
        "a=x, y\nb=\"x, y\"\nc=@ByteArray(ab)\nd=@Invalid()\ne=@@at\nf=@String(s)\n",
        "a\\b=slash\ncaf%E9=latin\n%U4E2D=wide\n%zz=bad\nx%=end\n",
        "a=1\r\nb=2\rc=3\n\n\n",
        "a==b\n\"q=x\"=y\n",
        "[s]x=1\n",
        "A=1\na=2\n",
    };
    TTestDir dir;
    int n = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString path = dir.Write(QString("f%1.ini").arg(n++), text);
        bool damaged = true;
        const TIniValues ours = ParseIni(text, &damaged);
        EXPECT_EQ(WithoutRaw(ours), FromQSettings(path));
        EXPECT_FALSE(damaged);
        // Written again, every value reads back the same, the non-text ones as their bytes.
        EXPECT_EQ(ParseIni(FormatIni(ours)), ours);
    }
    // What QSettings calls a format error is damage, and so is a line that is no setting, which
    // it skips: such a file may be no settings file at all.
    for (const char* text : {"[open\na=1\n", "a=1\njunk\nb=2\n"}) {
        SCOPED_TRACE(text);
        bool damaged = false;
        ParseIni(text, &damaged);
        EXPECT_TRUE(damaged);
    }
    EXPECT_EQ(QSettings(dir.Write("open.ini", "[open\na=1\n"), QSettings::IniFormat).status(),
              QSettings::FormatError);
}

TEST(IniText, ReadInPiecesAsWhole) {
    const QByteArray text = FormatIni(Tricky()) + "\xEF\xBB\xBF"
                                                  "a=\"x\ny\"\\\r\nz ; c\n";
    const TIniValues whole = ParseIni(text);
    for (const int piece : {1, 2, 3, 7}) {
        TIniReader reader(1 << 20, 1 << 20);
        for (qsizetype i = 0; i < text.size(); i += piece) {
            reader.Feed(text.constData() + i, size_t(std::min<qsizetype>(piece, text.size() - i)));
        }
        reader.Finish();
        EXPECT_EQ(reader.Values(), whole) << piece;
        EXPECT_FALSE(reader.Damaged());
    }
}

TEST(IniText, ALineTooLongIsSkippedAndTheRestRead) {
    const QByteArray longValue(300, 'v');
    struct Case {
        const char* What;
        QByteArray Text;
        QStringList Read;    // keys read
        QStringList Skipped; // keys skipped
        bool Unknown;
        bool Damaged;
    } cases[] = {
        {"a value", "a=1\nb=" + longValue + "\nc=3\n", {"a", "c"}, {"b"}, false, false},
        {"a quoted value over lines",
         "a=1\nb=\"" + longValue + "\n" + longValue + "\"\nc=3\n",
         {"a", "c"},
         {"b"},
         false,
         false},
        {"an earlier line of the key goes too",
         "b=1\nb=" + longValue + "\nc=3\n",
         {"c"},
         {"b"},
         false,
         false},
        {"a later line of the key counts", "b=" + longValue + "\nb=2\n", {"b"}, {}, false, false},
        {"in a section", "[s]\nb=" + longValue + "\nc=3\n", {"s/c"}, {"s/b"}, false, false},
        {"a comment is no line", "a=1\n;" + longValue + "\nc=3\n", {"a", "c"}, {}, false, false},
        {"no key to tell", "a=1\n" + longValue + "\nc=3\n", {"a", "c"}, {}, true, false},
        {"a section header whose name is told",
         "a=1\n[" + longValue + "]\nc=3\n",
         {"a", longValue + "/c"},
         {},
         false,
         false},
        {"a section header whose name is not told",
         "a=1\n[" + QByteArray(TIniReader::kIniKeyBytes, 'v') + "]\nc=3\n",
         {"a"},
         {},
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TIniReader reader(100, 1000);
        reader.Feed(c.Text.constData(), size_t(c.Text.size()));
        reader.Finish();
        if (!c.Damaged) { // what a damaged text reads is never used
            EXPECT_EQ(reader.Values().keys(), c.Read);
        }
        QStringList skipped = reader.SkippedKeys().values();
        skipped.sort();
        EXPECT_EQ(skipped, c.Skipped);
        EXPECT_EQ(reader.SkippedUnknown(), c.Unknown);
        EXPECT_EQ(reader.Damaged(), c.Damaged);
    }
    // More lines than may be held is damage.
    TIniReader reader(100, 1000);
    const QByteArray many = QByteArray("key=0123456789\n").repeated(100);
    reader.Feed(many.constData(), size_t(many.size()));
    reader.Finish();
    EXPECT_TRUE(reader.Damaged());
}

TEST(IniText, WhatIsWrittenReadsBackTheSame) {
    // Where QSettings' own form would not read back: a key ending in "/", a byte-order mark
    // where decoding begins, half a surrogate pair.
    TIniValues values;
    values.insert("Sect/ends in/", TIniValue{"1", true, {}});
    values.insert("mark", TIniValue{QString(QChar(0xFEFF)) + "x", true, {}});
    values.insert("half", TIniValue{QString(QChar(0xD800)) + "1" + QChar(0xDC00), true, {}});
    bool damaged = true;
    EXPECT_EQ(ParseIni(FormatIni(values), &damaged), values);
    EXPECT_FALSE(damaged);
    // A value kept as its bytes that would not end its line when written back is damage.
    for (const char* text : {"a=x,\"y", "a=x,y\\", "a=x,y\\\r\rb=1\n"}) {
        ParseIni(text, &damaged);
        EXPECT_TRUE(damaged) << text;
    }
}
