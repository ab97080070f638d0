/*
 * Checks how the paragraphs of the dpkg status file become software instances. The cursor walks
 * the file in order, skips packages that have no files on the machine and turns the fields of each
 * remaining paragraph into properties. One test compares complete instances from a mixed sample;
 * the other keeps a cursor open while the file grows, to show that reading happens step by step.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "LiveFixture.h"
#include "LiveModelCheck.h"
#include "wbem/live/LiveClassTable.h"

namespace zv::test {
using namespace zv::wbem;
using namespace zv::wbem::live;
namespace {

using Values = std::map<std::string, std::string>;

// Of the five packages, oldtool has only its configuration files left and gone is not installed,
// so both are skipped. halfway is incomplete but still counts. The doubled blank line before libc6
// must not produce an empty package, and the indented line under Conffiles must not end up in
// another field.
const char kStatus[] = "Package: bash\n"
                       "Essential: yes\n"
                       "Status: install ok installed\n"
                       "Priority: required\n"
                       "Section: shells\n"
                       "Installed-Size: 7164\n"
                       "Maintainer: Matthias Klose <doko@debian.org>\n"
                       "Architecture: amd64\n"
                       "Version: 5.2.15-2+b2\n"
                       "Conffiles:\n"
                       " /etc/bash.bashrc 89269e1298235f1b12b4c16e4065ad0d\n"
                       "Description: GNU Bourne Again SHell\n"
                       " Bash is an sh-compatible command language interpreter.\n"
                       " .\n"
                       " It is intended to conform to the POSIX standard.\n"
                       "Homepage: http://tiswww.case.edu/php/chet/bash/bashtop.html\n"
                       "\n"
                       "Package: oldtool\n"
                       "Status: deinstall ok config-files\n"
                       "Architecture: all\n"
                       "Version: 1.0\n"
                       "\n"
                       "\n"
                       "Package: libc6\n"
                       "Status: install ok installed\n"
                       "Architecture: i386\n"
                       "Multi-Arch: same\n"
                       "Version: 2.36-9\n"
                       "\n"
                       "Package: gone\n"
                       "Status: purge ok not-installed\n"
                       "\n"
                       "Package: halfway\n"
                       "Status: install reinstreq half-installed\n"
                       "Version: 3\n";

TEST(SoftwareIdentityProvider, PackagesWithFilesOnTheMachine) {
    FixtureTree tree;
    tree.write("var/lib/dpkg/status", kStatus);
    LiveProvider provider(tree.sources(), openSoftwareIdentities);
    const std::vector<Instance> all = enumerate(provider);
    ASSERT_EQ(all.size(), 3u);
    // Caption is the first line of the Description field. In the lines after it the leading space
    // is removed, and a line with a single dot stands for an empty one. Installed-Size counts
    // units of 1024 bytes: 7164 * 1024 = 7335936.
    EXPECT_EQ(described(all[0]),
              (Values{{"InstanceID", "t:ZVX:bash:amd64"},
                      {"Caption", "t:GNU Bourne Again SHell"},
                      {"Description", "t:GNU Bourne Again SHell\nBash is an sh-compatible command language "
                                      "interpreter.\n\nIt is intended to conform to the POSIX standard."},
                      {"ElementName", "t:bash"},
                      {"Name", "t:bash"},
                      {"VersionString", "t:5.2.15-2+b2"},
                      {"Manufacturer", "t:Matthias Klose <doko@debian.org>"},
                      {"IsEntity", "b:true"},
                      {"Architecture", "t:amd64"},
                      {"Section", "t:shells"},
                      {"PackageState", "t:installed"},
                      {"InstalledSize", "u:7335936"}}));
    // Fields the paragraph does not have stay null.
    EXPECT_EQ(described(all[1]), (Values{{"InstanceID", "t:ZVX:libc6:i386"},
                                         {"ElementName", "t:libc6"},
                                         {"Name", "t:libc6"},
                                         {"VersionString", "t:2.36-9"},
                                         {"IsEntity", "b:true"},
                                         {"Architecture", "t:i386"},
                                         {"PackageState", "t:installed"}}));
    // Without an architecture the InstanceID ends after the name, with no trailing colon.
    // PackageState is the third word of the Status line, so the reinstreq before it does not show.
    EXPECT_EQ(described(all[2]), (Values{{"InstanceID", "t:ZVX:halfway"},
                                         {"ElementName", "t:halfway"},
                                         {"Name", "t:halfway"},
                                         {"VersionString", "t:3"},
                                         {"IsEntity", "b:true"},
                                         {"PackageState", "t:half-installed"}}));
    for (const Instance& p : all)
        EXPECT_EQ(modelMismatch(u"ZVX_SoftwareIdentity", p), "");
}

// The cursor reads one paragraph per instance: what is appended to the file
// after the first instance was delivered still shows.
TEST(SoftwareIdentityProvider, ReadsParagraphByParagraph) {
    FixtureTree tree;
    std::string first = "Package: a\nStatus: install ok installed\n\n";
    // The long run of newlines keeps the end of the file out of the buffer that was filled while
    // reading the first package. Otherwise the cursor could already have seen the end before the
    // append.
    first.append(70000, '\n'); // more than any read buffer
    tree.write("var/lib/dpkg/status", first);
    LiveProvider provider(tree.sources(), openSoftwareIdentities);
    auto cursor = provider.open();
    Instance instance;
    ASSERT_TRUE(cursor->next(instance));
    {
        // The inner block closes the stream, and so flushes it, before the cursor reads on. Append
        // mode leaves the text the cursor has already passed unchanged.
        std::ofstream out(tree.root() / "var/lib/dpkg/status", std::ios::binary | std::ios::app);
        // No blank line follows this paragraph, so the end of the file has to complete it as well.
        out << "Package: b\nStatus: install ok installed\n";
    }
    // The cursor has to pass the remaining blank lines without delivering an empty package and
    // then find the appended one.
    ASSERT_TRUE(cursor->next(instance));
    EXPECT_EQ(described(instance).at("Name"), "t:b");
    EXPECT_FALSE(cursor->next(instance));
}

} // namespace
} // namespace zv::test
