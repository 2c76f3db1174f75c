/*
 * Tests an INI library by writing small files to a scratch directory, opening them, and comparing
 * what comes back. The scan tests flatten the parsed lists of headings and keys into one string,
 * the lookup tests select a heading, then a key, then read or write the value, and the writing
 * tests close or flush the handle and compare the bytes on disk. The fixture holds one open
 * handle, so a test that opens a second text closes the first before it. A selection lives in the
 * handle and carries over from one call to the next, which is why the order of the find calls
 * matters throughout.
 */
#include "ini/ini.h"
#include "ini/ini_private.h"

#include "support/Scratch.h"
#include "support/CaseName.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <vector>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything the scanner indexed: "[heading]key=value;key=value" per heading,
// headings separated by blanks, values trimmed.
std::string dump(ini_t* ini)
{
    std::string out;
    // Follows the links in list order, so an expected string pins the order of headings and keys
    // as well as their content. The nameless heading prints as "[]", and a text that defines
    // nothing gives an empty string.
    for (const section_tag* h = ini->first; h; h = h->next) {
        if (!out.empty())
            out += ' ';
        out += "[" + h->name + "]";
        for (const key_tag* k = h->first; k; k = k->next) {
            // A key holds no value text, only an offset and a length into ini->work. That span may
            // include blanks around the value, so it is trimmed here before it is compared.
            out += k->name + "=" + std::string(ini_trim(std::string_view(ini->work).substr(k->offset, k->length)));
            if (k->next)
                out += ';';
        }
    }
    return out;
}

// Fixture for one handle at a time. Calling open() while ini_ still holds a handle would overwrite
// the pointer and leak it, hence closeIni() between texts.
class Ini : public support::ScratchTest {
protected:
    // Opens `text` from a file; the handle is closed by TearDown.
    ini_t* open(const std::string& text, const char* mode = "r", const char* comment = ";#")
    {
        // The file is written afresh on each call, so a second open() in the same test starts from
        // the new text and not from what an earlier close left there.
        write("test.ini", text);
        ini_ = ini_openFile(path("test.ini").c_str(), mode, comment);
        return ini_;
    }
    void TearDown() override
    {
        if (ini_)
            ini_closeFile(ini_);
    }
    int closeIni()
    {
        // ini_ is cleared even when the close reports failure; otherwise TearDown would close the
        // same handle a second time.
        const int r = ini_closeFile(ini_);
        ini_ = nullptr;
        return r;
    }
    std::string value(const char* heading, const char* key)
    {
        // Returns a marker in place of an empty string, so an absent key can be told from a key
        // with an empty value. The call moves the handle's selection to the heading and key it
        // looks up, and the buffer limits it to values of at most 255 characters.
        char buffer[256];
        if (ini_findHeading(ini_, heading) != 0 || ini_findKey(ini_, key) != 0 ||
            ini_getText(ini_, buffer, sizeof buffer) < 0)
            return "<missing>";
        return buffer;
    }

    // Owned by the fixture; null while nothing is open or after an open that failed.
    ini_t* ini_ = nullptr;
};

struct ScanCase {
    const char* text;
    const char* expected;
};

// GoogleTest finds this overload by argument type when it prints a parameter. Going through
// std::string shows the text quoted with its line breaks escaped, not as a pointer.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class IniScan : public Ini, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(IniScan, IndexesLikeThis)
{
    // Opens with the default mode "r" and token ";#", so names compare without regard to case in
    // all the scan cases.
    ASSERT_NE(open(GetParam().text), nullptr);
    EXPECT_EQ(dump(ini_), GetParam().expected) << "text: " << ::testing::PrintToString(std::string(GetParam().text));
}

// The token counts at the start of a line, after a blank, or right after '='. In the last case the
// line ";#[B]" is wholly a comment, so B is never opened and k=1 stays under A.
INSTANTIATE_TEST_SUITE_P(
    CommentToken, IniScan,
    ::testing::Values(
        ScanCase{"; just a note\nk=1\n", "[]k=1"},             // lone ';' without '=' is ignored
        ScanCase{"  ;# x=1\nk=2\n", "[]k=2"},                  // token after blanks at line start
        ScanCase{"k=word ;# note\n", "[]k=word"},              // after a blank inside a value
        ScanCase{"k=word\t;#note\n", "[]k=word"},              // a tab is a blank too
        ScanCase{"k=word;#note\n", "[]k=word;#note"},          // straight after text: ordinary
        ScanCase{"k=;#x\n", "[]k="},                           // right after '='
        ScanCase{"k=a ; b #c\n", "[]k=a ; b #c"},              // the characters alone mean nothing
        ScanCase{"k=a ;;#b\n", "[]k=a ;;#b"},                  // a broken match is text
        ScanCase{"; x=1\n", "[]; x=1"},                        // broken token at line start starts a name
        ScanCase{"k;#=1\n", "[]k;#=1"},                        // no comments inside a name
        ScanCase{"#;k=1\n", "[]#;k=1"},                        // the token is a sequence, not a set
        ScanCase{"[A] ;# c\n;#[B]\nk=1\n", "[A]k=1"}),
    support::PrintedName{});

// A name runs from '[' to the first ']' and is then trimmed, so "[[x]]" is named "[x" and the
// second ']' is dropped with the rest of the line. A repeated heading continues the earlier one:
// in the last case a takes the new value in its old place, b stays, and d is added after them.
INSTANTIATE_TEST_SUITE_P(
    Headings, IniScan,
    ::testing::Values(
        ScanCase{"[  My Head  ] trailing words\nk=1\n", "[My Head]k=1"},
        ScanCase{"[A\nk=1\n", "[]k=1"},                        // no ']' defines nothing
        ScanCase{"[A]\nx=1\n[B\ny=2", "[A]x=1;y=2"},
        ScanCase{"[a=b]\nk=1\n", "[a=b]k=1"},                  // '=' belongs to the name
        ScanCase{"[[x]]\nk=1\n", "[[x]k=1"},
        ScanCase{"]k=1\n", "[]k=1"},
        ScanCase{"[]\nk=1\n[A]\nj=2\n", "[]k=1 [A]j=2"},
        ScanCase{"[A]\na=1\n[ ]\nb=2\n", "[]b=2 [A]a=1"},      // the nameless heading is always first
        ScanCase{"k=1\n[A]\nj=2\n[]\nm=3\n", "[]k=1;m=3 [A]j=2"},
        ScanCase{"[A]\na=1\nb=2\n[B]\nc=3\n[A]\na=4\nd=5\n", "[A]a=4;b=2;d=5 [B]c=3"}),
    support::PrintedName{});

// A line needs '=' with a name before it to define a key, and CR, LF and form feed each end a
// line. When a name repeats in another case, the heading keeps its first spelling but the key
// takes the newest, so [A] k=1 followed by [a] K=2 becomes [A] K=2.
INSTANTIATE_TEST_SUITE_P(
    Keys, IniScan,
    ::testing::Values(
        ScanCase{" = x\nk=1\n", "[]k=1"},                      // nothing before '='
        ScanCase{"  spaced key  =  spaced value  \n", "[]spaced key=spaced value"},
        ScanCase{"k = [x]=y\n", "[]k=[x]=y"},
        ScanCase{"k=last value without newline", "[]k=last value without newline"},
        ScanCase{"a=1\rb=2\fc=3\r\nd=4", "[]a=1;b=2;c=3;d=4"},
        ScanCase{"just words\nk=1\n", "[]k=1"},
        ScanCase{"k=1\n\x1A[B]\nj=2\n", "[]k=1"},              // 0x1A ends the file
        ScanCase{"[A]\nk=1\n[a]\nK=2\n", "[A]K=2"},            // names ignore case without "i"
        ScanCase{"", ""}),
    support::PrintedName{});

TEST_F(Ini, CaseSensitiveNamesAreDistinct)
{
    // The "i" in the mode makes names exact, so the same text that folds into one heading in mode
    // "r" gives two here.
    ASSERT_NE(open("[A]\nk=1\n[a]\nK=2\n", "ri"), nullptr);
    EXPECT_EQ(dump(ini_), "[A]k=1 [a]K=2");
    // K was read under [a] only, so asking A for it must fail although A has a k.
    EXPECT_EQ(value("A", "K"), "<missing>");
    EXPECT_EQ(value("a", "K"), "2");
    closeIni();

    ASSERT_NE(open("[Sect]\nKey=1\n", "r"), nullptr);
    EXPECT_EQ(value("SECT", "KEY"), "1");
}

TEST_F(Ini, OtherCommentTokens)
{
    // A null token and an empty one both turn comments off, which leaves ";# x" inside the value.
    ASSERT_NE(open("k=1 ;# x\n", "r", nullptr), nullptr);
    EXPECT_EQ(dump(ini_), "[]k=1 ;# x");
    closeIni();
    ASSERT_NE(open("k=1 ;# x\n", "r", ""), nullptr);
    EXPECT_EQ(dump(ini_), "[]k=1 ;# x");
    closeIni();
    // A token of one character follows the same placement rule: "# c=1" is a comment and not a key
    // named "# c", while the '#' in "2#3" follows text directly and stays.
    ASSERT_NE(open("# c=1\nk=1 # c\nj=2#3\n", "r", "#"), nullptr);
    EXPECT_EQ(dump(ini_), "[]k=1;j=2#3");
}

TEST_F(Ini, LongLinesAndNames)
{
    // The value, the name and the run of blanks before x are each longer than 65535, so a length
    // kept in 16 bits or a fixed line buffer would show up here.
    const std::string longValue(300000, 'v');
    const std::string longName(100000, 'h');
    ASSERT_NE(open("[" + longName + "]\nk=" + longValue + "\n" + std::string(70000, ' ') + "x=1"), nullptr);
    ASSERT_EQ(ini_findHeading(ini_, longName.c_str()), 0);
    ASSERT_EQ(ini_findKey(ini_, "k"), 0);
    EXPECT_EQ(ini_valueLength(ini_), 300000);
    std::string buffer(400000, '\0');
    EXPECT_EQ(ini_getText(ini_, buffer.data(), int(buffer.size())), 300000);
    // Comparing through c_str() stops at the terminator, which leaves the unused rest of the
    // 400000-byte buffer out of the comparison.
    EXPECT_EQ(buffer.c_str(), longValue);
    EXPECT_EQ(value(longName.c_str(), "x"), "1");
}

// Enough names that the index by name grows many times over, with repeats in
// other cases and removals in between.
TEST_F(Ini, ManyNamesKeepOrderRepeatsAndCaseRules)
{
    // The text lists key0 to key4999 under BIG, then H0 to H2999 with one key each. After that
    // come the repeats in other case: the odd-numbered keys under [big], then every heading again
    // as [h...].
    constexpr int headings = 3000, keys = 5000;
    std::string text = "[BIG]\n";
    for (int i = 0; i < keys; ++i)
        text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    for (int i = 0; i < headings; ++i)
        text += "[H" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    // Second appearances, in another case: one heading, one key each without "i".
    for (int i = keys - 1; i >= 0; i -= 2)
        text += "[big]\nKEY" + std::to_string(i) + "=new\n";
    // The repeats run from the highest number down, opposite to the first appearances. The order
    // checks below can therefore pass only if a repeated name keeps its first place.
    for (int i = headings - 1; i >= 0; --i)
        text += "[h" + std::to_string(i) + "]\nK=again\nx=" + std::to_string(i) + "\n";

    auto namesOf = [](const section_tag* h) {
        std::vector<std::string> names;
        for (const key_tag* k = h->first; k; k = k->next)
            names.push_back(k->name);
        return names;
    };

    ASSERT_NE(open(text), nullptr);
    std::vector<std::string> bigKeys;
    for (int i = 0; i < keys; ++i)
        bigKeys.push_back((i % 2 ? "KEY" : "key") + std::to_string(i));  // the newest spelling
    const section_tag* h = ini_->first;
    // The heading is still spelled as it first appeared, although "[big]" was read 2500 times
    // after it.
    ASSERT_EQ(h->name, "BIG");
    EXPECT_EQ(namesOf(h), bigKeys);
    for (int i = 0; i < headings; ++i) {
        h = h->next;
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->name, "H" + std::to_string(i));
        // The second appearance replaced k by K in place and added x behind it.
        ASSERT_EQ(namesOf(h), (std::vector<std::string>{"K", "x"})) << h->name;
    }
    // Proves that the repeats made no headings of their own.
    EXPECT_EQ(h->next, nullptr);
    // The odd step of 97 reaches both even and odd numbers: key0 keeps "0", while key97 was
    // repeated and reads "new".
    for (int i = 0; i < keys; i += 97)
        EXPECT_EQ(value("big", ("Key" + std::to_string(i)).c_str()), i % 2 ? "new" : std::to_string(i)) << i;
    for (int i = 0; i < headings; i += 89) {
        EXPECT_EQ(value(("h" + std::to_string(i)).c_str(), "k"), "again") << i;
        EXPECT_EQ(value(("H" + std::to_string(i)).c_str(), "X"), std::to_string(i)) << i;
    }
    closeIni();

    // Exact names: every spelling stands alone.
    ASSERT_NE(open(text, "ri"), nullptr);
    int count = 0;
    for (const section_tag* s = ini_->first; s; s = s->next)
        ++count;
    // BIG, big, and an H and an h for each of the 3000 numbers: 2 * 3001 = 6002 headings.
    EXPECT_EQ(count, 2 * (headings + 1));
    EXPECT_EQ(value("big", "KEY1"), "new");
    EXPECT_EQ(value("BIG", "key1"), "1");
    // KEY1 was read under [big], and with exact names neither the heading nor the key matches
    // BIG's key1.
    EXPECT_EQ(value("BIG", "KEY1"), "<missing>");
    closeIni();

    // Remove most of them, then find what is left and add back what went.
    ASSERT_NE(open(text, "a"), nullptr);
    // Removes the keys whose number is not a multiple of 3, which is 3333 of the 5000, so the
    // index has to work with many gaps among the names it still holds.
    for (int i = 0; i < keys; ++i) {
        ini_findHeading(ini_, "BIG");
        if (i % 3 && ini_findKey(ini_, ("key" + std::to_string(i)).c_str()) == 0) {
            ASSERT_EQ(ini_removeKey(ini_), 0) << i;
        }
    }
    // Every even-numbered heading goes, keys included, which leaves 1500 of them.
    for (int i = 0; i < headings; i += 2) {
        ASSERT_EQ(ini_findHeading(ini_, ("H" + std::to_string(i)).c_str()), 0) << i;
        ASSERT_EQ(ini_removeHeading(ini_), 0) << i;
    }
    // Key 1 was removed, key 3 survived and was repeated so it reads "new", and key 6 survived
    // with its first value "6".
    for (int i = 0; i < keys; ++i)
        EXPECT_EQ(value("BIG", ("key" + std::to_string(i)).c_str()), i % 3 ? "<missing>" : i % 2 ? "new" : std::to_string(i))
            << i;
    for (int i = 0; i < headings; ++i)
        EXPECT_EQ(ini_findHeading(ini_, ("H" + std::to_string(i)).c_str()), i % 2 ? 0 : -1) << i;
    // Both key1 and H0 were removed above, so these finds fail and only leave the names pending;
    // the put that follows creates them.
    ini_findHeading(ini_, "BIG");
    ini_findKey(ini_, "key1");
    ASSERT_EQ(ini_putText(ini_, "back"), 0);
    ini_findHeading(ini_, "H0");
    ini_findKey(ini_, "k");
    ASSERT_EQ(ini_putText(ini_, "back"), 0);
    // What is added back goes to the end of its list and does not return to its former place.
    EXPECT_EQ(ini_->last->name, "H0");
    EXPECT_EQ(namesOf(ini_->first).back(), "key1");
    EXPECT_EQ(value("BIG", "KEY1"), "back");
    EXPECT_EQ(value("H0", "K"), "back");
}

TEST_F(Ini, OpenRefusesBadArguments)
{
    write("test.ini", "k=1\n");
    const std::string name = path("test.ini");
    // A mode is one of the letters r, a or w, followed by at most one b and one i. Repeated flags,
    // a second access letter, capitals and '+' are refused.
    for (const char* mode : {"", "x", "rr", "rbb", "rii", "rbib", "r+", "R", "ra"})
        EXPECT_EQ(ini_openFile(name.c_str(), mode, ";#"), nullptr) << mode;
    // The two flags may come in either order, as "rib" and "abi" show.
    for (const char* mode : {"r", "rb", "ri", "rib", "abi", "w"}) {
        ini_t* ini = ini_openFile(name.c_str(), mode, ";#");
        EXPECT_NE(ini, nullptr) << mode;
        ini_closeFile(ini);
    }
    EXPECT_EQ(ini_openFile(nullptr, "r", ";#"), nullptr);
    EXPECT_EQ(ini_openFile("", "r", ";#"), nullptr);
    EXPECT_EQ(ini_openFile(name.c_str(), nullptr, ";#"), nullptr);
}

TEST_F(Ini, OpenFailsOnMissingFilesNulBytesAndDirectories)
{
    const std::string missing = path("missing.ini");
    // Neither reading nor updating creates a file; the check that follows makes sure the failed
    // "a" left none behind.
    EXPECT_EQ(ini_openFile(missing.c_str(), "r", ";#"), nullptr);
    EXPECT_EQ(ini_openFile(missing.c_str(), "a", ";#"), nullptr);
    EXPECT_FALSE(exists("missing.ini"));

    // The explicit length of 8 is needed because a string built from the literal alone would end
    // at the NUL, and the file would never contain one.
    EXPECT_EQ(open(std::string("k=1\nj=\0\n", 8)), nullptr);
    ASSERT_NE(open(std::string("k=1\x1A\0", 5)), nullptr);  // nothing after 0x1A counts
    EXPECT_EQ(dump(ini_), "[]k=1");
    closeIni();
    EXPECT_EQ(ini_openFile(path().c_str(), "r", ";#"), nullptr);
    EXPECT_EQ(entries(), 1u);  // nothing left behind but test.ini
}

TEST_F(Ini, CreateModeMakesAnEmptyFile)
{
    const std::string name = path("new.ini");
    // Opened directly and not through open(), which would first write test.ini.
    ini_ = ini_openFile(name.c_str(), "w", ";#");
    ASSERT_NE(ini_, nullptr);
    EXPECT_TRUE(exists("new.ini"));
    // Nothing was changed, so the close leaves the empty file in place. This differs from a handle
    // whose headings were all removed, where the close deletes the file.
    EXPECT_EQ(closeIni(), 0);
    EXPECT_EQ(read("new.ini"), "");

    ini_ = ini_openFile(name.c_str(), "wb", ";#");
    ini_findHeading(ini_, "H");
    ini_findKey(ini_, "k");
    EXPECT_EQ(ini_putInt(ini_, 5), 0);
    EXPECT_EQ(closeIni(), 0);
    // The writer ends each heading's block with a blank line, hence the two line breaks at the
    // end.
    EXPECT_EQ(read("new.ini"), "[H]\nk=5\n\n");
}

TEST_F(Ini, TooLargeFileIsRefusedWithAMessage)
{
    // The limit is a global shared by all handles, so it is put back as soon as the open has
    // returned; left at 16 it would make later tests fail.
    const uint64_t saved = ini_maxFileSize;
    ini_maxFileSize = 16;
    ::testing::internal::CaptureStdout();
    // The text is 19 bytes long, three over the limit. Mode "a" is used so that the last check can
    // show that a refused open leaves a writable file as it was.
    ini_t* ini = open("[A]\nkey=0123456789\n", "a");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ini_maxFileSize = saved;
    EXPECT_EQ(ini, nullptr);
    EXPECT_EQ(out, "INI file is too large\n");
    EXPECT_EQ(read("test.ini"), "[A]\nkey=0123456789\n");
}

TEST_F(Ini, FindSelectsOrLeavesPendingNames)
{
    ASSERT_NE(open("[A]\nk=1\n"), nullptr);
    // The starting text shows whether a failed read touches the caller's buffer.
    char buffer[8] = "keep";
    EXPECT_EQ(ini_findKey(ini_, "k"), -1);  // no heading selected yet
    EXPECT_EQ(ini_keyName(ini_), nullptr);

    // A failed find still has an effect: the name is kept as pending, to be created by a later
    // write, and the name functions already report it.
    EXPECT_EQ(ini_findHeading(ini_, "B"), -1);
    EXPECT_STREQ(ini_headingName(ini_), "B");
    EXPECT_EQ(ini_findKey(ini_, "k"), -1);  // a pending heading has no keys
    EXPECT_STREQ(ini_keyName(ini_), "k");
    EXPECT_EQ(ini_getText(ini_, buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "keep");

    EXPECT_EQ(ini_findHeading(ini_, "A"), 0);
    EXPECT_EQ(ini_getText(ini_, buffer, sizeof buffer), -1);  // finding a heading clears its key
    EXPECT_EQ(ini_findKey(ini_, " k"), -1);                    // lookups are not trimmed
    EXPECT_EQ(ini_findKey(ini_, "k"), 0);
    EXPECT_EQ(ini_getText(ini_, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "1");
    EXPECT_EQ(ini_findKey(ini_, nullptr), -1);
    EXPECT_EQ(ini_findHeading(ini_, nullptr), -1);
}

TEST_F(Ini, GetTextCutsRawBytesThenTrims)
{
    // The value of a is everything after '=', so " xyz " counts 5 bytes. With size 3 one byte goes
    // to the terminator, two are taken (" x"), the text becomes "x" and the result is 2.
    ASSERT_NE(open("a = xyz \nb=  abcdef  \nc=a   b\nd=228 ;# note\ne=   \n"), nullptr);
    struct Case {
        const char* key;
        int size;
        int taken;
        const char* text;
    };
    // The count is of raw bytes taken, blanks around the value included.
    const Case cases[] = {
        {"a", 64, 5, "xyz"}, {"a", 3, 2, "x"},  {"a", 2, 1, ""},    {"a", 1, 0, ""},
        {"b", 4, 3, "a"},    {"b", 64, 10, "abcdef"}, {"c", 4, 3, "a"}, {"c", 6, 5, "a   b"},
        {"d", 64, 4, "228"}, {"e", 64, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
        char buffer[64];
        // The fill makes any byte written beyond the given size visible.
        memset(buffer, '#', sizeof buffer);
        ini_findHeading(ini_, "");
        ASSERT_EQ(ini_findKey(ini_, c.key), 0);
        EXPECT_EQ(ini_getText(ini_, buffer, c.size), c.taken);
        EXPECT_STREQ(buffer, c.text);
        // With size 64 the byte after the end lies outside the array, so it can only be looked at
        // for smaller sizes.
        if (c.size < int(sizeof buffer)) {
            EXPECT_EQ(buffer[c.size], '#') << "wrote past the size";
        }
    }
    char untouched[4] = "old";
    // A size of 0 leaves no room even for the terminator, so the call fails and does not write
    // one.
    EXPECT_EQ(ini_getText(ini_, untouched, 0), -1);
    EXPECT_STREQ(untouched, "old");
}

struct NumberCase {
    const char* value;
    int result;  // 0 or -1
    // Not looked at when result is -1.
    long number;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

class IniNumbers : public Ini, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(IniNumbers, IntAndLong)
{
    ASSERT_NE(open(std::string("[N]\nv=") + GetParam().value + "\n"), nullptr);
    ini_findHeading(ini_, "N");
    ini_findKey(ini_, "v");
    // No case contains this number, so finding it afterwards proves that a failed read left the
    // variable alone.
    int i = -12345;
    long l = -12345;
    EXPECT_EQ(ini_getInt(ini_, &i), GetParam().result);
    EXPECT_EQ(i, GetParam().result == 0 ? int(GetParam().number) : -12345);
    EXPECT_EQ(ini_getLong(ini_, &l), GetParam().result);
    EXPECT_EQ(l, GetParam().result == 0 ? GetParam().number : -12345);
}

// Reading is decimal and stops at the first character that does not fit: "22050Hz" gives 22050 and
// "0x10" gives 0. At least one digit is required, and a sign must stand directly before it, so "-
// 5" fails.
INSTANTIATE_TEST_SUITE_P(Values, IniNumbers,
                         ::testing::Values(NumberCase{"42", 0, 42}, NumberCase{"  -7  ", 0, -7},
                                           NumberCase{"+3", 0, 3}, NumberCase{"22050Hz", 0, 22050},
                                           NumberCase{"0x10", 0, 0}, NumberCase{"2147483647", 0, 2147483647},
                                           NumberCase{"", -1, 0}, NumberCase{"abc", -1, 0},
                                           NumberCase{"- 5", -1, 0}),
    support::PrintedName{});

TEST_F(Ini, IntOverflowFailsLongTakesIt)
{
    // The first number is above the int limit of 2147483647 but fits a 64-bit long; the second is
    // too large for that as well.
    ASSERT_NE(open("v=99999999999\nw=999999999999999999999\n"), nullptr);
    ini_findHeading(ini_, "");
    ini_findKey(ini_, "v");
    int i = 1;
    long l = 1;
    EXPECT_EQ(ini_getInt(ini_, &i), -1);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(ini_getLong(ini_, &l), 0);
    EXPECT_EQ(l, 99999999999L);
    ini_findKey(ini_, "w");
    EXPECT_EQ(ini_getLong(ini_, &l), -1);
}

TEST_F(Ini, RealAndBool)
{
    // Only the leading part of a value has to fit: " 1e3x" reads as 1000, and "true that" as true.
    // The word ends matter differently for the two answers, since "truex" is refused but "falsey"
    // still reads as false.
    ASSERT_NE(open("r1=0.2\nr2= 1e3x\nr3=x\nb1=1\nb2=TRUE\nb3=Off\nb4=yes\nb5=no\nb6=maybe\nb7=falsey\n"
                   "b8=2\nb9=true that\nb10=truex\n"),
              nullptr);
    ini_findHeading(ini_, "");
    double d = -1;
    ini_findKey(ini_, "r1");
    EXPECT_EQ(ini_getReal(ini_, &d), 0);
    EXPECT_DOUBLE_EQ(d, 0.2);
    ini_findKey(ini_, "r2");
    EXPECT_EQ(ini_getReal(ini_, &d), 0);
    EXPECT_DOUBLE_EQ(d, 1000.0);
    ini_findKey(ini_, "r3");
    EXPECT_EQ(ini_getReal(ini_, &d), -1);
    // The failed read of r3 leaves the 1000 from r2 in place.
    EXPECT_DOUBLE_EQ(d, 1000.0);

    // A -1 in the table means that the call itself must fail, in which case b has to keep its 7.
    const std::pair<const char*, int> bools[] = {{"b1", 1}, {"b2", 1},  {"b3", 0}, {"b4", 1},  {"b5", 0},
                                                 {"b6", -1}, {"b7", 0}, {"b8", -1}, {"b9", 1}, {"b10", -1}};
    for (const auto& [key, expected] : bools) {
        int b = 7;
        ini_findKey(ini_, key);
        EXPECT_EQ(ini_getBool(ini_, &b), expected < 0 ? -1 : 0) << key;
        EXPECT_EQ(b, expected < 0 ? 7 : expected) << key;
    }
}

// Beyond a double's range a number still reads, as "%lf" reads it: the
// version check must see 1e999 as the huge number it is.
TEST_F(Ini, RealBeyondTheRangeReadsAsInfinityOrZero)
{
    // A double ends near 1.8e308, so 400 nines overflow to infinity just as 1e999 does. At the
    // other end, 400 zeros after the point put tiny at 1e-401, below the smallest double, and it
    // becomes zero.
    ASSERT_NE(open("big=1e999\nsmall=-1e-999\nlong=" + std::string(400, '9') + "\ntiny=0." + std::string(400, '0') +
                   "1\nnegative=-2e400\nnan=nan\n"),
              nullptr);
    ini_findHeading(ini_, "");
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<const char*, double> cases[] = {
        {"big", inf}, {"small", 0.0}, {"long", inf}, {"tiny", 0.0}, {"negative", -inf},
    };
    for (const auto& [key, expected] : cases) {
        double d = 7;
        ini_findKey(ini_, key);
        EXPECT_EQ(ini_getReal(ini_, &d), 0) << key;
        // Negative zero equals zero here, so the sign of the result for small is not tested.
        EXPECT_EQ(d, expected) << key;
    }
    // NaN is not equal to itself, so it cannot be a row of the table and needs isnan.
    double d = 7;
    ini_findKey(ini_, "nan");
    EXPECT_EQ(ini_getReal(ini_, &d), 0);
    EXPECT_TRUE(std::isnan(d));
}

TEST_F(Ini, ListMode)
{
    ASSERT_NE(open("a=1, 2,,3\nb=x   y\tz\nc=p , q,r ,\nd=\n"), nullptr);
    ini_findHeading(ini_, "");
    ini_findKey(ini_, "a");
    // With delimiters set, each get reads one element and moves on to the next. For "1, 2,,3" the
    // elements are 1, 2, an empty one and 3.
    ASSERT_EQ(ini_setListDelimiters(ini_, ","), 0);
    EXPECT_EQ(ini_listCount(ini_), 4);
    int n = 0;
    EXPECT_EQ(ini_getInt(ini_, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ini_getInt(ini_, &n), 0);
    EXPECT_EQ(n, 2);
    // Asking for the length does not move on, so the next get still meets the empty element. That
    // get fails, yet it does step past it, and the one after it returns 3.
    EXPECT_EQ(ini_valueLength(ini_), 0);
    EXPECT_EQ(ini_getInt(ini_, &n), -1);  // the empty element
    EXPECT_EQ(ini_getInt(ini_, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ini_getInt(ini_, &n), -1);  // past the end
    // Elements count from 0, so 1 selects the second, and 4 is already out of range for a list of
    // four.
    EXPECT_EQ(ini_listSelect(ini_, 1), 0);
    EXPECT_EQ(ini_getInt(ini_, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(ini_listSelect(ini_, 4), -1);

    // Blanks as delimiters merge: three in a row between x and y make one gap and no empty
    // elements, unlike two commas in a row.
    ini_setListDelimiters(ini_, " \t");
    ini_findKey(ini_, "b");
    EXPECT_EQ(ini_listCount(ini_), 3);
    char buffer[8];
    ini_listSelect(ini_, 2);
    EXPECT_EQ(ini_getText(ini_, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "z");

    // A blank beside a comma belongs to the same separation, so "p , q" has two elements and not
    // three.
    ini_setListDelimiters(ini_, " ,");
    ini_findKey(ini_, "c");
    EXPECT_EQ(ini_listCount(ini_), 4);  // p, q, r and the empty one after the last comma
    ini_findKey(ini_, "d");
    // An empty value has no elements at all, not one empty element.
    EXPECT_EQ(ini_listCount(ini_), 0);

    // Null switches list mode off: the count becomes -1 and a get returns the whole value again,
    // all 7 bytes of it.
    ini_setListDelimiters(ini_, nullptr);
    ini_findKey(ini_, "a");
    EXPECT_EQ(ini_listCount(ini_), -1);
    EXPECT_EQ(ini_getText(ini_, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "1, 2,,3");
}

// ---------------------------------------------------------------- writing

TEST_F(Ini, RewriteLayout)
{
    // Holds what a rewrite drops (comments, words after a bracket, a line without '=', blanks
    // around values) next to what it must keep: the inner tab, a token that follows text directly,
    // bytes outside ASCII and a heading without keys.
    const std::string original =
        "top=1\n"
        ";# a comment\n"
        "[ROMS]  ; words after the bracket\n"
        "a = 1\n"
        "bbb=  two\twords  ;# note\n"
        "averyveryverylongname=x;#y [z]=\xC3\xA9\n"
        "\n"
        "[EMPTY]\n"
        "ignored line\n"
        "[SOUND]\n"
        "Freq=44100\n";
    ASSERT_NE(open(original, "a"), nullptr);
    ini_findHeading(ini_, "SOUND");
    ini_findKey(ini_, "Freq");
    // One changed value is enough for the close to lay out the whole file anew, including headings
    // that were not touched.
    ASSERT_EQ(ini_putInt(ini_, 22050), 0);
    EXPECT_EQ(read("test.ini"), original);  // nothing reaches the file before close
    EXPECT_EQ(closeIni(), 0);
    // Mean name length in ROMS is 25 / 3 = 8; the 21-character name is at
    // least mean + 10 long and goes out in full.
    EXPECT_EQ(read("test.ini"),
              "top=1\n"
              "\n"
              "[ROMS]\n"
              "a       =1\n"
              "bbb     =two\twords\n"
              "averyveryverylongname=x;#y [z]=\xC3\xA9\n"
              "\n"
              "[EMPTY]\n"
              "\n"
              "[SOUND]\n"
              "Freq=22050\n"
              "\n");
    EXPECT_EQ(entries(), 1u);  // no working copy or temporary left
}

TEST_F(Ini, ColumnWidthIsRaisedByShortNames)
{
    // Mean (2 + 4 + 12) / 3 = 6; 12 < 16 so the column is 12 wide.
    ASSERT_NE(open("[H]\nab=1\ncdef=2\nghijklmnopqr=3\n", "a"), nullptr);
    ini_findHeading(ini_, "H");
    ini_findKey(ini_, "ab");
    ini_putText(ini_, "9");
    closeIni();
    // Names are padded to the column before '=': ab gets ten blanks, cdef eight and the longest
    // name none.
    EXPECT_EQ(read("test.ini"), "[H]\nab          =9\ncdef        =2\nghijklmnopqr=3\n\n");
}

TEST_F(Ini, WritingCreatesPendingHeadingsAndKeys)
{
    ASSERT_NE(open("[A]\na=1\n", "a"), nullptr);
    EXPECT_EQ(ini_findHeading(ini_, "NEW"), -1);
    EXPECT_EQ(ini_findKey(ini_, "k"), -1);
    // This write creates both the pending heading and the pending key. NEW then stays selected, so
    // j below needs no new heading lookup.
    EXPECT_EQ(ini_putText(ini_, "v"), 0);
    EXPECT_EQ(ini_findKey(ini_, "j"), -1);
    EXPECT_EQ(ini_putReal(ini_, 0.5), 0);
    EXPECT_EQ(ini_findKey(ini_, "k"), 0);
    EXPECT_EQ(ini_putBool(ini_, 1), 0);
    // Only the refused 2 comes after the 1, so k must still read "true" further down.
    EXPECT_EQ(ini_putBool(ini_, 2), -1);
    EXPECT_EQ(ini_findHeading(ini_, "A"), 0);
    EXPECT_EQ(ini_findKey(ini_, "b"), -1);
    // Below the smallest 32-bit int, so the number has to travel as a long all the way into the
    // file.
    EXPECT_EQ(ini_putLong(ini_, -3000000000L), 0);
    EXPECT_EQ(value("NEW", "k"), "true");
    EXPECT_EQ(closeIni(), 0);
    // New headings follow the existing ones and new keys follow their heading's older keys. The
    // real number is written with six decimals.
    EXPECT_EQ(read("test.ini"), "[A]\na=1\nb=-3000000000\n\n[NEW]\nk=true\nj=0.500000\n\n");
}

TEST_F(Ini, WriteIntoSecondOfTwoEqualHeadings)
{
    ASSERT_NE(open("[A]\na=1\n[B]\nb=2\n[A]\nc=3\n", "a"), nullptr);
    ini_findHeading(ini_, "A");
    // c stands under the second [A], yet it is found from the one merged heading, and the rewrite
    // puts it into A's single block.
    ASSERT_EQ(ini_findKey(ini_, "c"), 0);
    ini_putInt(ini_, 9);
    closeIni();
    EXPECT_EQ(read("test.ini"), "[A]\na=1\nc=9\n\n[B]\nb=2\n\n");
}

TEST_F(Ini, WritesAreRefusedWhenTheyCannotReadBack)
{
    ASSERT_NE(open("[A]\na=1\n"), nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    EXPECT_EQ(ini_putText(ini_, "2"), -1);  // read-only
    closeIni();

    ASSERT_NE(open("[A]\na=1\n", "a"), nullptr);
    EXPECT_EQ(ini_putText(ini_, "2"), -1);  // nothing selected
    ini_findHeading(ini_, "A");
    EXPECT_EQ(ini_putText(ini_, "2"), -1);  // no key selected
    // None of these would come back as the same key: '=' ends a name, '[' opens a heading, ";#"
    // starts a comment, a line break splits the line, and the scanner drops a leading ']'.
    for (const char* key : {"", "  ", "a=b", "[a", "]a", ";#a", "a\nb"}) {
        ini_findKey(ini_, key);
        EXPECT_EQ(ini_putText(ini_, "2"), -1) << key;
    }
    ini_findKey(ini_, "a");
    // Line breaks and 0x1A would end the value early, and the token at the start or after a blank
    // would turn the rest into a comment, so "x ;#y" would read back as "x".
    for (const char* text : {"x\ny", "x\ry", "x\x1Ay", ";#x", "x ;#y"})
        EXPECT_EQ(ini_putText(ini_, text), -1) << text;
    EXPECT_EQ(ini_putText(ini_, nullptr), -1);
    // A heading's name ends at the first ']', so "B]" would read back as "B".
    ini_findHeading(ini_, "B]");
    ini_findKey(ini_, "k");
    EXPECT_EQ(ini_putText(ini_, "1"), -1);
    EXPECT_EQ(closeIni(), 0);
    // A rewrite would have added a blank line after a=1; its absence shows that refused writes do
    // not mark the handle as changed.
    EXPECT_EQ(read("test.ini"), "[A]\na=1\n");  // never modified, never rewritten
}

TEST_F(Ini, Removal)
{
    ASSERT_NE(open("x=0\n[A]\na=1\nb=2\n[B]\nc=3\n"), nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    EXPECT_EQ(ini_removeKey(ini_), -1);  // read-only
    EXPECT_EQ(ini_removeHeading(ini_), -1);
    EXPECT_EQ(ini_removeAll(ini_), -1);
    closeIni();

    ASSERT_NE(open("x=0\n[A]\na=1\nb=2\n[B]\nc=3\n", "a"), nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "zz");
    EXPECT_EQ(ini_removeKey(ini_), -1);  // pending key
    ini_findKey(ini_, "a");
    EXPECT_EQ(ini_removeKey(ini_), 0);
    EXPECT_EQ(ini_removeKey(ini_), -1);  // nothing selected any more
    ini_findHeading(ini_, "C");
    EXPECT_EQ(ini_removeHeading(ini_), -1);
    // The empty name selects the keys that stand before the first heading, so this removal takes x
    // with it.
    ini_findHeading(ini_, "");
    EXPECT_EQ(ini_removeHeading(ini_), 0);
    EXPECT_EQ(ini_findHeading(ini_, ""), -1);
    closeIni();
    EXPECT_EQ(read("test.ini"), "[A]\nb=2\n\n[B]\nc=3\n\n");

    ASSERT_NE(open("[A]\na=1\n", "a"), nullptr);
    EXPECT_EQ(ini_removeAll(ini_), 0);
    EXPECT_EQ(closeIni(), 0);
    EXPECT_FALSE(exists("test.ini"));  // no heading left: no file
}

TEST_F(Ini, RecreatingARemovedHeadingWritesItAgain)
{
    ASSERT_NE(open("[A]\na=1\n", "ab"), nullptr);
    ini_findHeading(ini_, "N");
    ini_findKey(ini_, "k");
    ini_putInt(ini_, 1);
    // Removes a heading that exists only in this handle and has not yet reached the file.
    ini_removeHeading(ini_);
    ini_findHeading(ini_, "N");
    ini_findKey(ini_, "j");
    EXPECT_EQ(ini_putInt(ini_, 2), 0);
    closeIni();
    // The new N holds j alone; k from the removed one must not return.
    EXPECT_EQ(read("test.ini"), "[A]\na=1\n\n[N]\nj=2\n\n");
}

TEST_F(Ini, CopyFrom)
{
    write("from.ini", "top=t\n[A]\na=new\n[C]\nc=3\n");
    ini_t* from = ini_openFile(path("from.ini").c_str(), "r", ";#");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(open("[A]\na=old\nb=2\n", "a"), nullptr);
    // The target comes first. Equal keys take the source's value in their old place, b is kept, C
    // is added at the end, and the nameless heading goes to the front.
    EXPECT_EQ(ini_copyFrom(ini_, from), 0);
    EXPECT_EQ(ini_copyFrom(from, ini_), -1);  // read-only target
    // The source is closed before test.ini is written, so the copied values must not depend on its
    // text any longer.
    ini_closeFile(from);
    closeIni();
    EXPECT_EQ(read("test.ini"), "top=t\n\n[A]\na=new\nb=2\n\n[C]\nc=3\n\n");
}

TEST_F(Ini, FlushWritesAndKeepsTheHandle)
{
    ASSERT_NE(open("[A]\na=1\n", "a"), nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    ini_putInt(ini_, 2);
    EXPECT_EQ(ini_flushFile(ini_), 0);
    EXPECT_EQ(read("test.ini"), "[A]\na=2\n\n");
    // No find comes between the flush and this write, so the selection has to survive the flush.
    ini_putInt(ini_, 3);
    EXPECT_EQ(value("A", "a"), "3");
    EXPECT_EQ(closeIni(), 0);
    EXPECT_EQ(read("test.ini"), "[A]\na=3\n\n");
}

TEST_F(Ini, BackupKeepsTheWorkingCopyBesideTheFile)
{
    ASSERT_NE(open("[A]\na=1\n", "ab"), nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    ini_putInt(ini_, 2);
    closeIni();
    // The original text with the write appended; read back it gives the new value.
    EXPECT_EQ(read("test.in~"), "[A]\na=1\n\n[A]\na=2\n");

    // Cleared so that the final check can only see a backup made by one of the two closes below.
    std::filesystem::remove(path("test.in~"));
    ASSERT_NE(open("[A]\na=1\n", "ab"), nullptr);
    closeIni();  // unmodified: no backup
    ASSERT_NE(open("[A]\na=1\n", "a"), nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    ini_putInt(ini_, 2);
    closeIni();  // no backup asked for
    EXPECT_FALSE(exists("test.in~"));
}

TEST_F(Ini, FinalValueWithoutNewlineSurvivesAnAppend)
{
    // The value ends with the file and has no line break. What the write to B adds must start on a
    // new line, or it would become part of this value.
    ASSERT_NE(open("[A]\nlast=whole value", "a"), nullptr);
    ini_findHeading(ini_, "B");
    ini_findKey(ini_, "k");
    ini_putInt(ini_, 1);
    EXPECT_EQ(value("A", "last"), "whole value");
    closeIni();
    EXPECT_EQ(read("test.ini"), "[A]\nlast=whole value\n\n[B]\nk=1\n\n");
}

// The file system refuses to grow a file past the limit, even for root.
TEST_F(Ini, FailedWriteBackKeepsTheOriginalWhole)
{
    const std::string original = "[A]\na=1\n";
    ASSERT_NE(open(original, "a"), nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    // The 200 characters push the new contents over the limit of 64 bytes set below, while the
    // original is only 8 bytes long.
    ini_putText(ini_, std::string(200, 'x').c_str());
    {
        support::FileSizeLimit limit(64);
        EXPECT_EQ(ini_flushFile(ini_), -1);
        // The change is still unsaved after the failed flush, so the close tries again and reports
        // failure too. It releases the handle all the same.
        EXPECT_EQ(closeIni(), -1);
    }
    EXPECT_EQ(read("test.ini"), original);
    EXPECT_EQ(entries(), 1u);  // the temporary is gone
}

TEST_F(Ini, WriteBackFollowsASymbolicLinkAndKeepsThePermissions)
{
    write("real.ini", "[A]\na=1\n");
    std::filesystem::permissions(path("real.ini"), std::filesystem::perms(0640));
    // The target is relative and resolves from the link's own directory.
    std::filesystem::create_symlink("real.ini", path("link.ini"));
    ini_ = ini_openFile(path("link.ini").c_str(), "a", ";#");
    ASSERT_NE(ini_, nullptr);
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    ini_putInt(ini_, 2);
    EXPECT_EQ(closeIni(), 0);
    // Replacing the file under the name that was opened would turn the link into a regular file
    // and leave real.ini with its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.ini")));
    EXPECT_EQ(read("real.ini"), "[A]\na=2\n\n");
    EXPECT_EQ(std::filesystem::status(path("real.ini")).permissions(), std::filesystem::perms(0640));
}

}  // namespace

namespace {

TEST_F(Ini, WriteBackAsRootKeepsTheOwnerAndGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    ASSERT_NE(open("[A]\na=1\n", "a"), nullptr);
    // Owner and mode change after the open, so the write-back has to keep what the file has when
    // it is written and not what it had when it was opened.
    ASSERT_EQ(chown(path("test.ini").c_str(), 4321, 8765), 0);
    std::filesystem::permissions(path("test.ini"), std::filesystem::perms(0604));
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    ini_putInt(ini_, 2);
    EXPECT_EQ(closeIni(), 0);
    EXPECT_EQ(read("test.ini"), "[A]\na=2\n\n");
    struct stat st {};
    ASSERT_EQ(stat(path("test.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
    // The mask removes the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// Root too: the missing write bit is the owner's wish.
TEST_F(Ini, WriteProtectedFileIsNotReplaced)
{
    ASSERT_NE(open("[A]\na=1\n", "a"), nullptr);
    // Protected only after the open succeeded, so the refusal has to come from the write-back and
    // reach the caller as the result of the close.
    std::filesystem::permissions(path("test.ini"), std::filesystem::perms(0444));
    ini_findHeading(ini_, "A");
    ini_findKey(ini_, "a");
    ini_putInt(ini_, 2);
    EXPECT_EQ(closeIni(), -1);
    EXPECT_EQ(read("test.ini"), "[A]\na=1\n");
}

}  // namespace
