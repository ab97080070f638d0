#include "platform/standin/RegistryFile.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/Registry.h"
#include "tests/log/LogPlaces.h"

namespace zv::platform::standin {
namespace {

// The sections in the tests spell this path in various cases, and it has to match them all.
constexpr std::u16string_view kKey = u"HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM";

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (const int b : list)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Builds the data that a text value should have: UTF-16 with the low byte first and a two-byte
// zero at the end. "/ab" gives 8 bytes.
std::vector<std::uint8_t> wide(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    for (const char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xff));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Looks a value up by name and compares type and raw bytes. ASSERT_NE leaves this function alone,
// so the calling test goes on with its next value.
void expectValue(const RegistryKeyContent& key, std::u16string_view name, std::uint32_t type,
                 const std::vector<std::uint8_t>& data) {
    const RegistryValue* v = key.find(name);
    ASSERT_NE(v, nullptr) << toUtf8(name);
    EXPECT_EQ(v->type, type) << toUtf8(name);
    EXPECT_EQ(v->data, data) << toUtf8(name);
}

// As the editor writes it: UTF-16LE, byte-order mark, CR LF, long binary
// values folded behind a backslash with two blanks of indent.
TEST(RegistryFile, VersionFiveExportInUtf16) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent]\r\n"
        "\"LogLevel\"=dword:00000001\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\WBEM]\r\n"
        "@=\"default\"\r\n"
        "\"LogFolder\"=hex(2):2f,00,76,00,61,00,72,00,2f,00,6c,00,6f,00,67,00,2f,00,77,00,62,00,\\\r\n"
        "  65,00,6d,00,2f,00,00,00\r\n"
        "\"LogLevel\"=dword:0000000A\r\n"
        "\"Path \\\"q\\\"\"=\"C:\\\\Logs\\\\\"\r\n"
        "\"Bytes\"=hex:de,ad,\\\r\n"
        "  be,ef\r\n"
        "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "\"T\u00e9xt\"=\"\u00e9\u20ac\"\r\n"
        "\r\n";
    RegistryKeyContent key;
    // The parent section sets LogLevel to 1, which must not reach the wanted key.
    ASSERT_EQ(parseRegistryFile(test::utf16File(text), kKey, key), 0u);
    EXPECT_TRUE(key.exists);
    ASSERT_EQ(key.values.size(), 8u);
    expectValue(key, u"", 1, wide(u"default"));
    expectValue(key, u"LogFolder", 2, wide(u"/var/log/wbem/"));
    // Names match in any case, and a dword is stored low byte first: 0000000A becomes 0a 00 00 00.
    expectValue(key, u"loglevel", 4, bytes({0x0a, 0, 0, 0}));
    expectValue(key, u"Path \"q\"", 1, wide(u"C:\\Logs\\"));
    expectValue(key, u"Bytes", 3, bytes({0xde, 0xad, 0xbe, 0xef}));
    // Type 7 is a list of texts, each with its own ending zero and one more zero after the last:
    // "a", "b", end.
    expectValue(key, u"List", 7, bytes({0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}));
    // The type in brackets is hexadecimal, so hex(b) is type 11.
    expectValue(key, u"Qword", 11, bytes({1, 0, 0, 0, 0, 0, 0, 0}));
    expectValue(key, u"T\u00e9xt", 1, wide(u"\u00e9\u20ac"));
}

TEST(RegistryFile, Regedit4InTheAnsiCodePage) {
    // 0xe9 and 0x80 are e-acute and the euro sign in Windows-1252; the
    // older export keeps hex texts as ANSI bytes, which the import widens.
    const std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\r\n"
                             "\"Name\"=\"caf\xe9 \x80\"\r\n"
                             "\"LogFolder\"=hex(2):2f,6c,\xc3\r\n";
    RegistryKeyContent key;
    EXPECT_EQ(parseRegistryFile(text, kKey, key), 5u);

    // Uses bare line feeds, which the parser has to accept as well as CR LF.
    const std::string good = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\n"
                             "\"Name\"=\"caf\xe9 \x80\"\n"
                             "\"LogFolder\"=hex(2):2f,6c,\\\n    6f,67,00\n"
                             "\"Raw\"=hex:e9\n";
    ASSERT_EQ(parseRegistryFile(good, kKey, key), 0u);
    expectValue(key, u"Name", 1, wide(u"caf\u00e9 \u20ac"));
    // The five bytes 2f 6c 6f 67 00 are widened to two bytes each because type 2 is text. Plain
    // hex, as in Raw below, is binary and keeps its single byte.
    expectValue(key, u"LogFolder", 2, wide(u"/log"));
    expectValue(key, u"Raw", 3, bytes({0xe9}));
}

TEST(RegistryFile, HandWrittenUtf8WithAndWithoutByteOrderMark) {
    // Beyond the encoding, this text has a comment line and blanks around the name, the equals
    // sign and the value, all of which are skipped.
    const std::string text = "Windows Registry Editor Version 5.00\n"
                             "; written by hand\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\n"
                             "  \"LogFolder\" = \"/srv/l\xc3\xb6gs\"  \n";
    for (const std::string& mark : {std::string(), std::string("\xef\xbb\xbf")}) {
        SCOPED_TRACE(mark.empty() ? "without" : "with");
        RegistryKeyContent key;
        ASSERT_EQ(parseRegistryFile(mark + text, kKey, key), 0u);
        expectValue(key, u"LogFolder", 1, wide(u"/srv/l\u00f6gs"));
    }
}

TEST(RegistryFile, SectionsMergeOverrideAndDelete) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "[hkey_local_machine\\software\\zovrent\\wbem]\r\n"
                             "\"A\"=dword:00000001\r\n"
                             "\"B\"=dword:00000002\r\n"
                             "\"C\"=dword:00000003\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM\\Sub]\r\n"
                             "\"A\"=dword:00000009\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\r\n"
                             "\"a\"=\"text now\"\r\n"
                             "\"B\"=-\r\n";
    RegistryKeyContent key;
    ASSERT_EQ(parseRegistryFile(text, kKey, key), 0u);
    // The later line replaces type and data together, so the dword has become a text. The 9 from
    // the Sub section belongs to another key and does not show up.
    expectValue(key, u"A", 1, wide(u"text now"));
    EXPECT_EQ(key.find(u"B"), nullptr);
    expectValue(key, u"C", 4, bytes({3, 0, 0, 0}));

    RegistryKeyContent deleted;
    // Deleting the parent key takes the wanted key with it.
    ASSERT_EQ(parseRegistryFile(text + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\ZOVRENT]\r\n", kKey, deleted), 0u);
    EXPECT_FALSE(deleted.exists);
    EXPECT_TRUE(deleted.values.empty());

    RegistryKeyContent recreated;
    // Creating a key below the deleted one brings the wanted key back as its parent, but without
    // the values it had before.
    ASSERT_EQ(parseRegistryFile(text + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\ZOVRENT\\WBEM]\r\n"
                                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZOVRENT\\WBEM\\Deeper]\r\n",
                                kKey, recreated),
              0u);
    EXPECT_TRUE(recreated.exists);
    EXPECT_TRUE(recreated.values.empty());

    RegistryKeyContent sibling;
    // WBEMX merely begins with the same letters; a deletion has to match whole path parts.
    ASSERT_EQ(parseRegistryFile(text + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\ZOVRENT\\WBEMX]\r\n", kKey, sibling), 0u);
    EXPECT_TRUE(sibling.exists);
}

TEST(RegistryFile, ValuesKeepTheOrderOfTheirFirstAppearance) {
    const std::string text = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\r\n"
                             "\"A\"=dword:00000001\r\n\"B\"=dword:00000002\r\n\"C\"=dword:00000003\r\n"
                             "\"b\"=-\r\n\"a\"=dword:00000004\r\n\"B\"=dword:00000005\r\n\"D\"=-\r\n";
    RegistryKeyContent key;
    ASSERT_EQ(parseRegistryFile(text, kKey, key), 0u);
    std::vector<std::u16string> names;
    for (const auto& [name, value] : key.values)
        names.push_back(name);
    // A keeps its place and spelling although "a" changed its value. B was deleted and then set
    // again, so it counts as new and goes to the end. Deleting D, which never existed, is no
    // error.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"C", u"B"}));
    expectValue(key, u"a", 4, bytes({4, 0, 0, 0}));
    expectValue(key, u"b", 4, bytes({5, 0, 0, 0}));
}

TEST(RegistryFile, KeyIsMissingWhenNoSectionNamesIt) {
    RegistryKeyContent key;
    // The path below the root is the same, but the root differs, so this is another key. A missing
    // key is a valid result, not a parse error.
    ASSERT_EQ(parseRegistryFile("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Zovrent\\WBEM]\r\n\"A\"=\"b\"\r\n",
                                kKey, key),
              0u);
    EXPECT_FALSE(key.exists);
    ASSERT_EQ(parseRegistryFile("REGEDIT4\r\n", kKey, key), 0u);
    EXPECT_FALSE(key.exists);
}

TEST(RegistryFile, FirstWrongLineIsNamed) {
    const std::string h = "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
    };
    // The number is the line in the file, also where a value spans several: a bad item on the
    // continued line gives 4, while a backslash with nothing after it gives 3. The last case shows
    // that a mistake under a key nobody asked for still rejects the file.
    const std::vector<Case> cases = {
        {"empty file", "", 1},
        {"no header", "[HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM]\r\n", 1},
        {"other header", "Windows Registry Editor Version 4.00\r\n", 1},
        {"value before any section", "REGEDIT4\r\n\"A\"=dword:1\r\n", 2},
        {"section without its bracket", h + "[HKEY_LOCAL_MACHINE\\Software\r\n", 3},
        {"unquoted name", h + "A=dword:00000001\r\n", 3},
        {"no equals sign", h + "\"A\" dword:00000001\r\n", 3},
        {"unknown data", h + "\"A\"=qword:1\r\n", 3},
        {"dword of nine digits", h + "\"A\"=dword:000000001\r\n", 3},
        {"dword not hex", h + "\"A\"=dword:0000000g\r\n", 3},
        {"empty dword", h + "\"A\"=dword:\r\n", 3},
        {"hex byte of three digits", h + "\"A\"=hex:001\r\n", 3},
        {"hex without a colon", h + "\"A\"=hex(2)00\r\n", 3},
        {"hex empty item", h + "\"A\"=hex:01,,02\r\n", 3},
        {"unterminated text", h + "\"A\"=\"abc\r\n", 3},
        {"unknown escape", h + "\"A\"=\"a\\tb\"\r\n", 3},
        {"text followed by more", h + "\"A\"=\"a\" x\r\n", 3},
        {"bad line after a good one", h + "\"A\"=dword:00000001\r\n\r\n\"B\"=what\r\n", 5},
        {"bad item on a continued line", h + "\"A\"=hex:01,\\\r\n  zz\r\n", 4},
        {"continuation at the end", h + "\"A\"=hex:01,\\", 3},
        {"bad line in another key", "REGEDIT4\r\n[HKEY_CURRENT_USER\\X]\r\n\"A\"=bad\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryKeyContent key;
        EXPECT_EQ(parseRegistryFile(c.text, kKey, key), c.line);
        // A file with a mistake gives nothing, not even the good values read before it.
        EXPECT_FALSE(key.exists);
    }
    RegistryKeyContent key;
    std::string torn = test::utf16File(h + "\"A\"=dword:00000001\r\n");
    // One extra byte leaves half a UTF-16 unit at the end, which has to be an error rather than be
    // dropped.
    torn.push_back('\0');
    EXPECT_NE(parseRegistryFile(torn, kKey, key), 0u);
}

// Goes through RegistryKey and a file on disk instead of calling the parser directly.
class RegistryKeyFile : public test::LogPlaces {};

TEST_F(RegistryKeyFile, QueryTypeAndSizeThenData) {
    writeRegistry(test::utf16File(test::settingsFile("\"LogFolder\"=\"/ab\"\r\n")));
    RegistryKey key;
    ASSERT_EQ(key.openLocalMachine(u"Software\\Zovrent\\WBEM"), 0u);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // Without a buffer the call succeeds and reports the size needed: three characters and the
    // ending zero, two bytes each, make 8.
    ASSERT_EQ(key.queryValue(u"LogFolder", type, nullptr, size), 0u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 8u);
    std::uint8_t small[4] = {};
    // The size goes in as the room available and comes out as the size of the value, so it has to
    // be set again before each call with a buffer.
    size = sizeof small;
    EXPECT_EQ(key.queryValue(u"LogFolder", type, small, size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    std::uint8_t data[16] = {};
    size = sizeof data;
    ASSERT_EQ(key.queryValue(u"LogFolder", type, data, size), 0u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + size), wide(u"/ab"));
    // The key is open but has no such value, which is an error of the query alone.
    EXPECT_NE(key.queryValue(u"LogLevel", type, nullptr, size), 0u);
    key.close();
    EXPECT_FALSE(key.isOpen());
    EXPECT_NE(key.queryValue(u"LogFolder", type, nullptr, size), 0u);
}

TEST_F(RegistryKeyFile, MissingOrMalformedFileIsAKeyThatCannotBeOpened) {
    RegistryKey key;
    ::testing::internal::CaptureStderr();
    EXPECT_NE(key.openLocalMachine(u"Software\\Zovrent\\WBEM"), 0u);
    // A missing file is an ordinary state and is passed over in silence, unlike a malformed one,
    // which is reported below.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    writeRegistry(test::settingsFile("\"LogLevel\"=dword:00000002\r\n\"LogMaxSize\"=1\r\n"));
    ::testing::internal::CaptureStderr();
    EXPECT_NE(key.openLocalMachine(u"Software\\Zovrent\\WBEM"), 0u);
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(key.isOpen());
    EXPECT_EQ(message, "registry: " + registryPath().string() + ": line 5 is not in the registry editor's format\n");

    // A pipe at the name is no file: refused at once, not waited on.
    std::filesystem::remove(registryPath());
    ASSERT_EQ(::mkfifo(registryPath().c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_NE(key.openLocalMachine(u"Software\\Zovrent\\WBEM"), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    std::filesystem::remove(registryPath());

    // Past the size limit: not read, and said so.
    writeRegistry(test::settingsFile("\"LogLevel\"=dword:00000002\r\n") + std::string(16 * 1024 * 1024, ' '));
    ::testing::internal::CaptureStderr();
    EXPECT_NE(key.openLocalMachine(u"Software\\Zovrent\\WBEM"), 0u);
    // The blanks alone are exactly 16777216 bytes, and the settings in front of them carry the
    // file over the limit.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "registry: " + registryPath().string() + ": larger than 16777216 bytes, not read\n");
    EXPECT_FALSE(key.isOpen());

    writeRegistry(test::settingsFile(""));
    EXPECT_EQ(key.openLocalMachine(u"software\\zovrent\\wbem"), 0u);
    // A failed open also closes the key that was open before, so no values of the old key can be
    // read by mistake.
    EXPECT_NE(key.openLocalMachine(u"Software\\Zovrent\\Other"), 0u);
    EXPECT_FALSE(key.isOpen());
}

} // namespace
} // namespace zv::platform::standin
