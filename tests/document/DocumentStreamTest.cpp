#include "document/DocumentStream.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DocumentFile.h"
#include "support/Files.h"
#include "support/ScratchPath.h"
#include "text/Utf.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class DocumentStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.made());
        dir_ = scratch_.path();
        path_ = dir_ / "doc.xml";
    }

    std::u16string wide() const { return fromUtf8(path_.string()); }
    std::string bytes() const {
        return test::readBytes(path_.string());
    }

    const test::ScratchPath scratch_{test::ScratchPath::Kind::Folder, "zv-docstream-"};
    fs::path dir_;
    fs::path path_;
};

TEST_F(DocumentStreamTest, WritesByteOrderMarkUtf8AndCrLf) {
    DocumentStream file;
    ASSERT_EQ(file.open(wide()), 0u);
    file.write(u"a\n\u00e9\u20ac");
    file.write(u"\xD83D");
    file.write(u"\xDE00|\xDC00|\xD800\n");
    ASSERT_EQ(file.close(), 0u);
    EXPECT_EQ(bytes(), "\xEF\xBB\xBF" "a\r\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80|\xEF\xBF\xBD|\xEF\xBF\xBD\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Long mixed text in pieces of every length, so that line feeds and wide
// characters fall on each position of the block copy and across buffer
// flushes (several buffers, each written while the next fills); the bytes
// must equal a plain per-character conversion.
TEST_F(DocumentStreamTest, MixedTextInPiecesOfEveryLengthKeepsEveryByte) {
    const std::u16string alphabet[] = {u"a", u"Z", u"<", u"\n", u"\u00e9", u"\u20ac", u"\U0001F600"};
    std::u16string text;
    std::uint32_t seed = 7;
    while (text.size() < 1200000) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t pick = (seed >> 16) % 64;
        text += pick < 58 ? alphabet[pick % 3] : alphabet[3 + pick % 4];
    }
    DocumentStream file;
    ASSERT_EQ(file.open(wide()), 0u);
    std::size_t length = 1;
    for (std::size_t at = 0; at < text.size(); at += length, length = length % 97 + 1)
        file.write(std::u16string_view(text).substr(at, length));
    ASSERT_EQ(file.close(), 0u);

    std::string expected = "\xEF\xBB\xBF";
    for (const char byte : toUtf8(text)) {
        if (byte == '\n')
            expected += '\r';
        expected += byte;
    }
    EXPECT_EQ(bytes(), expected);
}

// Ready bytes close a surrogate left alone by the text before, and keep
// their place when they fill the buffer past its end.
TEST_F(DocumentStreamTest, EncodedBytesFollowTextInOrder) {
    DocumentStream file;
    ASSERT_EQ(file.open(wide()), 0u);
    file.write(u"a\xD83D");
    file.writeEncoded("</V>\r\n");
    file.write(u"\xDE00");
    std::string expected = "\xEF\xBB\xBF" "a\xEF\xBF\xBD</V>\r\n\xEF\xBF\xBD";
    const std::string block(1000, 'b');
    for (int i = 0; i < 200; ++i) {
        file.write(u"c");
        file.writeEncoded(block);
        expected += "c" + block;
    }
    ASSERT_EQ(file.close(), 0u);
    EXPECT_EQ(bytes(), expected);
}

// Escaping one unit at a time, as the rules say, for the one-pass write
// to be held against.
std::u16string escapedUnitByUnit(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size() && text[i] != 0; ++i) {
        const char16_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.append(text.substr(i++, 2));
        } else if (c == u'&') {
            out += u"&amp;";
        } else if (c == u'<') {
            out += u"&lt;";
        } else if (c == u'>') {
            out += u"&gt;";
        } else if (c == u'\r') {
            out += u"&#13;";
        } else {
            const bool forbidden = (c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0xD800 && c <= 0xDFFF) ||
                                   c == 0xFFFE || c == 0xFFFF;
            out.push_back(forbidden ? u'\uFFFD' : c);
        }
    }
    return out;
}

// The one-pass escaped write against escaping first and writing after:
// markup, carriage returns, line feeds, forbidden and zero characters,
// pairs and lone surrogates on every position of the block copy, in pieces
// short and long, across the stretches a piece is cut into and across
// buffer flushes.
TEST_F(DocumentStreamTest, EscapedWriteEqualsEscapingThenWriting) {
    const std::u16string alphabet[] = {u"a", u"Z", u" ", u"&", u"<", u">", u"\r", u"\n", u"\t", u"\x01",
                                       u"\x7F", u"\u00e9", u"\u0100", u"\u20ac", u"\u8000", u"\U0001F600",
                                       u"\xD83D", u"\xDE00", u"\uFFFE", u"\uFFFF"};
    // Both stop at a zero character.
    const std::u16string cut = std::u16string(u"x<") + u'\0' + u"&y";
    std::u16string text;
    std::uint32_t seed = 11;
    while (text.size() < 1500000) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t pick = (seed >> 16) % 256;
        text += pick < 200 ? alphabet[pick % 3] : alphabet[3 + pick % (std::size(alphabet) - 3)];
    }
    DocumentStream escaped;
    ASSERT_EQ(escaped.open(wide()), 0u);
    DocumentStream reference;
    const fs::path referencePath = dir_ / "reference.xml";
    ASSERT_EQ(reference.open(fromUtf8(referencePath.string())), 0u);
    std::size_t length = 1;
    for (std::size_t at = 0, piece = 0; at < text.size(); at += length, ++piece) {
        length = piece % 50 == 49 ? 120000 : piece % 97 + 1;
        const std::u16string_view part =
            piece % 200 == 7 ? std::u16string_view(cut) : std::u16string_view(text).substr(at, length);
        escaped.writeEscaped(part);
        reference.write(escapedUnitByUnit(part));
        escaped.writeEncoded("|");
        reference.writeEncoded("|");
    }
    ASSERT_EQ(escaped.close(), 0u);
    ASSERT_EQ(reference.close(), 0u);
    const std::string expected = test::readBytes(referencePath.string());
    ASSERT_GT(expected.size(), std::size_t{1} << 20);
    EXPECT_TRUE(bytes() == expected);
}

// Nothing found at the name is opened, followed or emptied, not even a
// file of our own: the name is unguessable, so it is someone else's.
TEST_F(DocumentStreamTest, RefusesWhatAnotherUserCouldHavePlantedAtTheName) {
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "keep";
    struct Planted {
        const char* what;
        std::function<void(const fs::path&)> plant;
    };
    const Planted cases[] = {
        {"symbolic link", [&](const fs::path& p) { fs::create_symlink(victim, p); }},
        {"dangling symbolic link", [&](const fs::path& p) { fs::create_symlink(dir_ / "nowhere", p); }},
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }},
        {"hard link", [&](const fs::path& p) { fs::create_hard_link(victim, p); }},
        {"empty file", [](const fs::path& p) { std::ofstream{p}; }},
        {"file of our own", [](const fs::path& p) { std::ofstream(p) << "earlier"; }},
    };
    for (const Planted& c : cases) {
        fs::remove_all(path_);
        c.plant(path_);
        platform::DocumentFile file;
        EXPECT_NE(file.open(wide()), 0u) << c.what;
        EXPECT_FALSE(file.isOpen()) << c.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(path_))) << c.what;
    }
    EXPECT_EQ(test::readBytes(victim.string()), "keep");
    EXPECT_EQ(test::readBytes(path_.string()), "earlier") << "the last one is left as it was found";
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(DocumentStreamTest, FailedWriteIsReportedWhenClosed) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        DocumentStream file;
        if (file.open(wide()) != 0)
            ::_exit(2);
        file.write(std::u16string(300000, u'x'));
        ::_exit(file.close() == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace zv
