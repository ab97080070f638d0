// What the reader says of what it passes over, as a user runs it: a
// document refused for its form is named with the parser's reason, a file
// name that holds a line feed cannot break the line it is shown on, and an
// ignore-file line that names nothing is warned about.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "reader/SnapshotDocuments.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace zv {
namespace {

// Writes inputs into a temporary folder, runs the reader on them and judges it by exit code and
// error text. The first test crosses two refused documents with rows and load, so both commands
// must report the same reason. The second compares two equal documents, which leaves the ignore
// file's warnings as the only thing to report.
TEST(ReaderMessages, ARefusedDocumentIsNamedWithTheParsersReasonInASafeForm) {
    test::TempFolder folder;
    // The line feed sits in the folder's name, so it is part of the path in the message, where a
    // question mark must replace it.
    const std::string odd = folder.file("bad\nname");
    std::filesystem::create_directories(odd);
    struct Case {
        const char* name;
        std::string document;
        const char* reason;
    };
    const Case cases[] = {
        {"InternalSubset",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE CIM [<!ELEMENT CIM ANY>]>\n<CIM CIMVERSION=\"2.2\" DTDVERSION=\"2.2\"/>\n",
         "a document type with declarations of its own is refused at line 2"},
        {"Nested", "<?xml version=\"1.0\"?>\n<CIM><CIM><CIM><CIM></CIM></CIM></CIM></CIM>\n",
         "unexpected element <CIM> at line 2"},
    };
    for (const Case& c : cases) {
        const std::string file = odd + "/ZvTarnwick-20260102-030405.xml";
        test::writeBytes(file, c.document);
        for (const char* command : {"rows", "load"}) {
            std::vector<std::string> arguments{"--document", file, command};
            if (std::string(command) == "load")
                arguments.insert(arguments.end(), {"--sqlite", folder.file("db.sqlite")});
            const test::ProcessResult r = test::runReader(arguments);
            EXPECT_EQ(r.exitCode, 3) << c.name << " " << command << ": " << r.err;
            EXPECT_NE(r.err.find(folder.path() + "/bad?name/ZvTarnwick-20260102-030405.xml: " + c.reason),
                      std::string::npos)
                << c.name << " " << command << ": " << r.err;
            // Neither document holds an instance that could name a host, so a complaint about that
            // would hide the real reason.
            EXPECT_EQ(r.err.find("does not name its host"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("bad\nname"), std::string::npos) << r.err;
        }
    }
}

TEST(ReaderMessages, AnIgnoreFileLineThatNamesNothingIsWarnedAbout) {
    test::TempFolder folder;
    const std::string list = folder.file("ignore.cfg");
    // The first and last entries are well formed; the second lacks the class before the dot, the
    // third the property after it.
    test::writeBytes(list, "ZVX_Process\n.Name\nZVX_Processor.\nZVX_OperatingSystem.FreePhysicalMemory\n");
    const std::string doc = test::cimDocument(test::cimInstance("T", "", test::cimProperty("A", "string", "1")));
    test::writeBytes(folder.file("ZvTarnwick-20260102-030405.xml"), doc);
    test::writeBytes(folder.file("ZvTarnwick-20260102-040506.xml"), doc);
    const test::ProcessResult r =
        test::runReader({"diff", "--all", "--ignore-file", list, folder.file("ZvTarnwick-20260102-030405.xml"),
                         folder.file("ZvTarnwick-20260102-040506.xml")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Comparing the whole stream also shows that the well-formed entries draw no warning, though
    // the documents hold neither class.
    EXPECT_EQ(r.err, "ZvTarnwickRead: " + list + ": \".Name\" names no CLASS or CLASS.PROPERTY; passed over\n" +
                         "ZvTarnwickRead: " + list + ": \"ZVX_Processor.\" names no CLASS or CLASS.PROPERTY; passed over\n");
}

} // namespace
} // namespace zv
