// The bash completion of both programs, sourced into bash as the package
// installs it: words completed as a user types them, and every option the
// reader's usage and manual page name, and every switch of the program's
// usage, among them, so that an option added without its completion fails.

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader/ReaderRun.h"
#include "support/CaseName.h"
#include "support/Files.h"
#include "support/ProgramRun.h"
#include "support/RunProcess.h"

namespace zv {
namespace {

// The trailing slash is needed: completions() appends the program's bare name, so the file sourced
// is the source tree's own and not one installed on the machine.
const std::string kCompletions = std::string(ZV_SOURCE_DIR) + "/packaging/bash-completion/";

// What bash offers for the line typed so far, as it calls the function
// that `complete` names for the line's first word.
std::vector<std::string> completions(const std::string& program, const std::string& line) {
    // Plays bash's part in programmable completion: fills the COMP_ variables, then calls the
    // function with the command, the current word and the one before it. Exit 90 means the file
    // could not be sourced, 91 that no -F function is registered. read drops a blank at the end,
    // so an empty word is added: "ZvTarnwickRead " gives two words and COMP_CWORD 1. The split is
    // at white space alone, so "/LogMode:" stays one word, while interactive bash by default also
    // breaks at the ':'.
    const std::string script = "source " + test::shellQuoted(kCompletions + program) +
                               " || exit 90\n"
                               "COMP_LINE=$1; COMP_POINT=${#1}\n"
                               "read -ra COMP_WORDS <<<\"$1\"\n"
                               "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                               "f=$(complete -p \"${COMP_WORDS[0]}\" | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p')\n"
                               "[ -n \"$f\" ] || exit 91\n"
                               "\"$f\" \"${COMP_WORDS[0]}\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // After the script, "bash" becomes $0 and the line $1, so the typed line reaches the script as
    // data and is not parsed as shell code.
    const test::ProcessResult r = test::runProcess({"/bin/bash", "-c", script, "bash", line});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> words;
    std::size_t at = 0;
    // With no completions printf still writes one empty line; skipping empty lines turns that into
    // no words, which the cases with {} rely on.
    for (std::size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at)
            words.push_back(r.out.substr(at, end - at));
    std::sort(words.begin(), words.end());
    return words;
}

// The words are compared whole and in order with what completions() sorted, so they must be listed
// in byte order, and one word too many fails as one missing does.
struct CompletionCase {
    const char* name;
    const char* program;
    const char* line;
    std::vector<std::string> words;
};

class Completion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersTheWords) {
    EXPECT_EQ(completions(GetParam().program, GetParam().line), GetParam().words);
}

// The cases that complete "/pro" count on /proc being the only match in the machine's root folder.
// The case with --directory /tmp shows that an option's value before the command is not taken for
// the command.
INSTANTIATE_TEST_SUITE_P(
    Table, Completion,
    ::testing::Values(
        CompletionCase{"Commands", "ZvTarnwickRead", "ZvTarnwickRead l", {"list", "load", "log"}},
        CompletionCase{"CommandAfterASource", "ZvTarnwickRead", "ZvTarnwickRead --directory /tmp ex", {"extract"}},
        CompletionCase{"LoadsOptions", "ZvTarnwickRead", "ZvTarnwickRead load --c",
                       {"--clickhouse", "--clock-skew", "--cluster", "--complete"}},
        CompletionCase{"DiffAcrossHosts", "ZvTarnwickRead", "ZvTarnwickRead diff --a", {"--across-hosts", "--all"}},
        CompletionCase{"LogsOptions", "ZvTarnwickRead", "ZvTarnwickRead log --", {"--follow", "--since"}},
        CompletionCase{"Jobs", "ZvTarnwickRead", "ZvTarnwickRead rows --j", {"--jobs"}},
        CompletionCase{"NoOptionOfAnother", "ZvTarnwickRead", "ZvTarnwickRead list --js", {"--json"}},
        CompletionCase{"ListHasNoSqlite", "ZvTarnwickRead", "ZvTarnwickRead list --sq", {}},
        CompletionCase{"Version", "ZvTarnwickRead", "ZvTarnwickRead --vers", {"--version"}},
        CompletionCase{"Times", "ZvTarnwickRead", "ZvTarnwickRead list --since y", {"yesterday"}},
        CompletionCase{"Folders", "ZvTarnwickRead", "ZvTarnwickRead --directory /pro", {"/proc"}},
        CompletionCase{"NoWordForAHost", "ZvTarnwickRead", "ZvTarnwickRead list --host ", {}},
        CompletionCase{"Switches", "ZvTarnwick", "ZvTarnwick /", {"/Config:", "/IgnoreNull:", "/LogMode:",
                                                                   "/Namespace:", "/Output:"}},
        CompletionCase{"SwitchWithADash", "ZvTarnwick", "ZvTarnwick -L", {"-LogMode:"}},
        // bash puts back only what follows the ':'.
        CompletionCase{"LogModes", "ZvTarnwick", "ZvTarnwick /LogMode:", {"both", "eventlog", "file"}},
        CompletionCase{"AnyCase", "ZvTarnwick", "ZvTarnwick /ignorenull:", {"No", "Yes"}},
        CompletionCase{"ConfigFile", "ZvTarnwick", "ZvTarnwick /Config:/pro", {"/proc"}}),
    test::CaseName());

// Collects the first capture group and not the whole match, so the pattern needs a group around
// the name. The set folds names that the text repeats. The iterator refers to text and pattern
// without copying them, so both must outlive the loop; temporaries passed by a caller do.
std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

TEST(Completion, EveryOptionOfTheReadersUsageAndManualPage) {
    const std::string help = test::runReader({"--help"}).out + test::runReader({"diff", "--help"}).out;
    std::string manual = test::readBytes(std::string(ZV_SOURCE_DIR) + "/packaging/man/ZvTarnwickRead.1");
    // The page writes its dashes as "\-", so "\-\-since" becomes "--since" before the pattern sees
    // it. Each round shortens the text by one character, so the loop ends.
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.replace(at, 2, "-");
    // The name must end in a letter, which keeps a dash that follows an option in running text out
    // of it.
    std::set<std::string> options = matches(help + manual, std::regex("(--[a-z][a-z-]*[a-z])"));
    options.erase("--compare-versions"); // dpkg's, which the page names
    // Without this floor, a pattern or help text that no longer matches would leave the loop below
    // nothing to check and the test would pass.
    ASSERT_GT(options.size(), 20u) << "the options were not found";
    std::set<std::string> commands = matches(help, std::regex("ZvTarnwickRead (?:\\[SOURCE\\] )?([a-z][a-z-]*)"));
    ASSERT_TRUE(commands.count("load") == 1 && commands.count("version-key") == 1);

    // The blank at the end asks for the word after the program's name; each word offered there is
    // then tried as a command, and the options offered after it are gathered.
    const std::vector<std::string> offered = completions("ZvTarnwickRead", "ZvTarnwickRead ");
    std::set<std::string> completed(offered.begin(), offered.end());
    for (const std::string& command : offered)
        for (const std::string& option : completions("ZvTarnwickRead", "ZvTarnwickRead " + command + " --"))
            completed.insert(option);
    // Options that stand before a command are offered without one, so they are asked for
    // separately.
    for (const std::string& option : completions("ZvTarnwickRead", "ZvTarnwickRead --"))
        completed.insert(option);
    // One set holds the words of every command, so this proves that a name is offered somewhere,
    // not that it is offered after the right command.
    for (const std::set<std::string>* names : {&options, &commands})
        for (const std::string& name : *names)
            EXPECT_EQ(completed.count(name), 1u) << name << " is not completed";
}

TEST(Completion, EverySwitchOfTheProgramsUsage) {
    test::ProgramSandbox sandbox;
    // A switch the program does not know makes it print its usage to standard error and exit with
    // 1; the usage is read from there.
    const test::ProcessResult r = sandbox.run({"/NoSuchSwitch:x"});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    // Only a switch right after a tab counts, so one mentioned elsewhere in the message is not
    // taken for a usage line.
    const std::set<std::string> switches = matches(r.err, std::regex("\t(/[A-Za-z]+:)"));
    ASSERT_GE(switches.size(), 4u) << r.err;
    const std::vector<std::string> offered = completions("ZvTarnwick", "ZvTarnwick /");
    for (const std::string& name : switches)
        EXPECT_NE(std::find(offered.begin(), offered.end(), name), offered.end()) << name << " is not completed";
}

} // namespace
} // namespace zv
