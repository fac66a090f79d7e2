// What the manual pages and the README tell a user holds for the programs:
// each page has its sections in man-pages(7) order, names OpenCV and the
// version, and every message the pages and the README list is one the
// programs can print.
//
// A message is "one the programs print" when its fixed text can be spelt
// from whole string literals of the programs' sources, one after another,
// with each of its values (a path, a display name, the library's reason)
// standing where a printf conversion or a value joined to a literal stands.
// Messages may be printf formats or strings joined in pieces: both are seen.

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> programs = {"outliner", "tripane", "duopane", "livetint"};

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// ---- what the programs can print ---------------------------------------------

// The string literals of a C++ source, comments left out, each adjacent run
// joined as the compiler joins it, escapes read.
std::vector<std::string> string_literals(const std::string& code) {
    std::vector<std::string> literals;
    std::string current;
    bool open = false;  // a run of adjacent literals is being read
    for (size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (code.compare(i, 2, "/*") == 0) {
            i = code.find("*/", i);
            if (i == std::string::npos) break;
            i += 2;
        } else if (c == '\'') {  // a character literal: skip it
            i += code[i + 1] == '\\' ? 4 : 3;
            while (i < code.size() && code[i - 1] != '\'') ++i;
        } else if (c == '"') {
            for (++i; i < code.size() && code[i] != '"'; ++i) {
                if (code[i] != '\\') {
                    current += code[i];
                    continue;
                }
                const char e = code[++i];
                current += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            ++i;
            open = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            if (open) literals.push_back(current);
            current.clear();
            open = false;
            ++i;
        }
    }
    if (open) literals.push_back(current);
    return literals;
}

// The fixed pieces of the programs' messages: every literal of their
// sources, cut at printf conversions, where a value stands.
std::set<std::string> message_pieces() {
    std::set<std::string> pieces;
    const std::regex conversion("%[-+ #0-9.]*(l|ll|z|h)?[sdiucfgxp]");
    for (const char* dir : {"common", "window", "outliner", "tripane", "duopane", "livetint"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / dir)) {
            const std::string ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".hpp" && ext != ".h") continue;
            for (const std::string& literal : string_literals(read_file(entry.path()))) {
                std::sregex_token_iterator piece(literal.begin(), literal.end(), conversion, -1), end;
                for (; piece != end; ++piece) {
                    std::string text = *piece;
                    while (!text.empty() && text.back() == '\n') text.pop_back();
                    if (!text.empty()) pieces.insert(text);
                }
            }
        }
    }
    return pieces;
}

// A documented message: its fixed text, cut where a value stands.
using Message = std::vector<std::string>;

std::string shown(const Message& message) {
    std::string text;
    for (size_t i = 0; i < message.size(); ++i) text += (i ? "VALUE" : "") + message[i];
    return text;
}

// Whether `text` is whole pieces one after another (or empty).
bool spelt(const std::string& text, const std::set<std::string>& pieces) {
    std::vector<bool> reached(text.size() + 1, false);
    reached[0] = true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!reached[i]) continue;
        for (const std::string& piece : pieces)
            if (text.compare(i, piece.size(), piece) == 0) reached[i + piece.size()] = true;
    }
    return reached[text.size()];
}

bool printed(const Message& message, const std::set<std::string>& pieces) {
    for (const std::string& fixed : message)
        if (!spelt(fixed, pieces)) return false;
    return true;
}

// ---- the manual pages ---------------------------------------------------------

// roff's escapes as they appear in the pages, read as the text they print.
std::string unroff(std::string text) {
    const std::vector<std::pair<std::string, std::string>> escapes = {
        {"\\-", "-"}, {"\\%", ""}, {"\\&", ""}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}};
    for (const auto& [escape, meaning] : escapes)
        for (size_t at; (at = text.find(escape)) != std::string::npos;) text.replace(at, escape.size(), meaning);
    return text;
}

// The arguments of a roff request line: words, or quoted with "" for a quote.
std::vector<std::string> roff_arguments(const std::string& line) {
    std::vector<std::string> args;
    size_t i = line.find(' ');
    while (i != std::string::npos && i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        std::string arg;
        if (line[i] == '"') {
            for (++i; i < line.size(); ++i) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        arg += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                arg += line[i];
            }
        } else {
            while (i < line.size() && line[i] != ' ') arg += line[i++];
        }
        args.push_back(unroff(arg));
    }
    return args;
}

struct Page {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::string> sections() const {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind(".SH ", 0) == 0) found.push_back(roff_arguments(line).empty() ? "" : line.substr(4));
        for (std::string& s : found)
            if (s.size() >= 2 && s.front() == '"') s = s.substr(1, s.size() - 2);
        return found;
    }
    // The lines of one section, without its heading.
    std::vector<std::string> section(const std::string& heading) const {
        std::vector<std::string> body;
        bool in = false;
        for (const std::string& line : lines) {
            if (line.rfind(".SH ", 0) == 0) {
                in = line.substr(4) == heading;
                continue;
            }
            if (in) body.push_back(line);
        }
        return body;
    }
    // Each tag of DIAGNOSTICS (.TP or .TQ, then .B or .BI): in .BI the
    // italic arguments are values.
    std::vector<Message> messages() const {
        std::vector<Message> found;
        const std::vector<std::string> body = section("DIAGNOSTICS");
        for (size_t i = 0; i + 1 < body.size(); ++i) {
            if (body[i] != ".TP" && body[i] != ".TQ") continue;
            const std::string& tag = body[i + 1];
            const std::vector<std::string> args = roff_arguments(tag);
            Message message{""};
            if (tag.rfind(".B ", 0) == 0) {
                std::string joined;
                for (size_t k = 0; k < args.size(); ++k) joined += (k ? " " : "") + args[k];
                message.back() = joined;
            } else if (tag.rfind(".BI ", 0) == 0) {
                for (size_t k = 0; k < args.size(); ++k) {
                    if (k % 2 == 0)
                        message.back() += args[k];
                    else
                        message.push_back("");
                }
            } else {
                continue;
            }
            found.push_back(message);
        }
        return found;
    }
};

Page page(const std::string& program) {
    return {program, lines_of(read_file(fs::path(SOURCE_DIR) / "docs/man" / (program + ".1")))};
}

// man-pages(7)'s order, with DIAGNOSTICS where it puts it (after ERRORS).
const std::vector<std::string> section_order = {
    "NAME",  "LIBRARY",    "SYNOPSIS", "CONFIGURATION", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "RETURN VALUE",
    "ERRORS", "DIAGNOSTICS", "ENVIRONMENT", "FILES", "VERSIONS", "ATTRIBUTES", "STANDARDS", "NOTES", "CAVEATS",
    "BUGS", "EXAMPLES", "AUTHORS", "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"};

// ---- the README ------------------------------------------------------------------

// Code spans of the README that are messages: they start with a program's
// name (or PROG, for any of them) and a colon, or are livetint's "camera
// not found". PROG, and text in double quotes, are values.
std::vector<Message> readme_messages() {
    const std::string readme = read_file(fs::path(SOURCE_DIR) / "README.md");
    std::vector<Message> found;
    const std::regex span("`([^`\n]+)`");
    for (std::sregex_iterator m(readme.begin(), readme.end(), span), end; m != end; ++m) {
        const std::string text = (*m)[1];
        bool message = text == "camera not found" || text.rfind("PROG: ", 0) == 0;
        for (const std::string& program : programs) message = message || text.rfind(program + ": ", 0) == 0;
        if (!message) continue;
        Message parts{""};
        size_t i = 0;
        if (text.rfind("PROG", 0) == 0) {
            parts.push_back("");
            i = 4;
        }
        for (bool quoted = false; i < text.size(); ++i) {
            if (text[i] == '"') {
                parts.back() += '"';
                if (!quoted) parts.push_back("");  // the value, then text again after the quote
                quoted = !quoted;
                continue;
            }
            if (!quoted) parts.back() += text[i];
        }
        found.push_back(parts);
    }
    return found;
}

}  // namespace

class ManualPage : public ::testing::TestWithParam<std::string> {};

TEST_P(ManualPage, HasItsSectionsInManPagesOrder) {
    const std::vector<std::string> sections = page(GetParam()).sections();
    size_t last = 0;
    for (const std::string& s : sections) {
        const auto at = std::find(section_order.begin(), section_order.end(), s);
        ASSERT_NE(at, section_order.end()) << "section " << s << " is not one of man-pages(7)";
        const size_t index = at - section_order.begin();
        EXPECT_GE(index, last) << s << " comes too late";
        last = index;
    }
    for (const char* needed :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "DIAGNOSTICS", "ENVIRONMENT", "FILES", "SEE ALSO"})
        EXPECT_NE(std::find(sections.begin(), sections.end(), needed), sections.end()) << "no " << needed;
}

TEST_P(ManualPage, NamesOpenCvAndTheVersion) {
    const Page p = page(GetParam());
    const std::vector<std::string> th = roff_arguments(p.lines.at(0));
    ASSERT_EQ(p.lines.at(0).rfind(".TH ", 0), 0u);
    ASSERT_GE(th.size(), 4u);
    EXPECT_EQ(th[3], "cvdemos " PROJECT_VERSION);
    const std::vector<std::string> name = p.section("NAME");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(unroff(name[0]).rfind(GetParam() + " - ", 0), 0u) << name[0];
    EXPECT_NE(name[0].find("OpenCV"), std::string::npos) << "apropos opencv finds it";
}

TEST_P(ManualPage, ListsWhatTheProgramAndTheLibraryRead) {
    std::string environment;
    for (const std::string& line : page(GetParam()).section("ENVIRONMENT")) environment += unroff(line) + "\n";
    std::vector<std::string> names = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    if (GetParam() == "livetint") names.push_back("OPENCV_VIDEOIO_PRIORITY_LIST");
    for (const std::string& name : names)
        EXPECT_NE(environment.find(".B " + name + "\n"), std::string::npos) << name;
}

TEST_P(ManualPage, ListsOnlyMessagesTheProgramsPrint) {
    const std::set<std::string> pieces = message_pieces();
    const std::vector<Message> messages = page(GetParam()).messages();
    EXPECT_GE(messages.size(), 3u) << "DIAGNOSTICS lists its messages as .TP or .TQ, then .B or .BI";
    for (const Message& message : messages) {
        EXPECT_EQ(message.front().rfind(GetParam(), 0) == 0 || shown(message) == "camera not found", true)
            << shown(message) << ": names its program";
        EXPECT_TRUE(printed(message, pieces)) << "no program prints \"" << shown(message) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, ::testing::ValuesIn(programs));

TEST(Readme, ListsOnlyMessagesTheProgramsPrint) {
    const std::set<std::string> pieces = message_pieces();
    const std::vector<Message> messages = readme_messages();
    EXPECT_GE(messages.size(), 1u);
    for (const Message& message : messages)
        EXPECT_TRUE(printed(message, pieces)) << "no program prints \"" << shown(message) << "\"";
}

// The check itself: messages that the programs do not print are told apart.
TEST(MessageCheck, RefusesWhatNoProgramPrints) {
    const std::set<std::string> pieces = message_pieces();
    EXPECT_TRUE(printed({"outliner: cannot read picture \"", "\""}, pieces));
    EXPECT_TRUE(printed({"tripane: ", ""}, pieces));
    EXPECT_FALSE(printed({"outliner: cannot read the picture \"", "\""}, pieces));
    EXPECT_FALSE(printed({"duopane: cannot open a window: the windows are destroyed first"}, pieces));
    EXPECT_FALSE(printed({"livetint: no camera"}, pieces));
}

// The package's version is the project's: the changelog's latest release
// (in a package build's copy, below the local build's entry on top,
// 1.0+git...~bpo13+1 and the like), and every package file the README names
// (cvdemos_1.0+git..._amd64.deb, ...).
TEST(Package, TheChangelogAndTheReadmeNameTheProjectsVersion) {
    const std::string changelog = read_file(fs::path(SOURCE_DIR) / "debian/changelog");
    const std::regex entry("^cvdemos \\(([^)]*)\\) ");
    std::vector<std::string> versions;
    for (const std::string& line : lines_of(changelog)) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) versions.push_back(m[1]);
    }
    ASSERT_FALSE(versions.empty()) << "no entry in debian/changelog";
    const std::regex local_build("^" PROJECT_VERSION "\\+(git|local)[0-9].*");
    const size_t release = versions.size() > 1 && std::regex_match(versions[0], local_build) ? 1 : 0;
    EXPECT_EQ(versions[release], PROJECT_VERSION) << versions[0];
    const std::string readme = read_file(fs::path(SOURCE_DIR) / "README.md");
    const std::regex file_name("cvdemos(-dbgsym)?_([0-9]+(\\.[0-9]+)*)");
    size_t named = 0;
    for (std::sregex_iterator m(readme.begin(), readme.end(), file_name), end; m != end; ++m, ++named)
        EXPECT_EQ((*m)[2], PROJECT_VERSION) << (*m)[0];
    EXPECT_GE(named, 4u);
}
