// Installing puts every file in its place, and the desktop knows every kind
// of file Tovel opens.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/FileFormats.h"
#include "support/Run.h"
#include "support/Scratch.h"

namespace {

std::string source(const std::string& name)
{
    std::ifstream in(std::string(TOVEL_SOURCE_DIR) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each row's extension is a glob of a type the desktop entry names, under
// the names other Spectrum software registers; every zip and gzip file is
// not Tovel's to claim.
TEST(Install, TheDesktopEntryNamesATypeForEveryFormat)
{
    const std::string xml = source("data/tovel.xml"), desktop = source("data/tovel.desktop");
    for (const FileFormat& f : fileFormats()) {
        const std::string glob = "<glob pattern=\"*" + std::string(f.extension) + "\"/>";
        const size_t at = xml.find(glob);
        ASSERT_NE(at, std::string::npos) << f.extension << " has no type in data/tovel.xml";
        const size_t typeAt = xml.rfind("<mime-type type=\"", at) + 17;
        const std::string type = xml.substr(typeAt, xml.find('"', typeAt) - typeAt);
        EXPECT_NE(desktop.find(type + ";"), std::string::npos) << type << " is not in the desktop entry";
        EXPECT_TRUE(type.starts_with("application/x-spectrum-")) << type;
    }
    for (const char* type : {"application/zip", "application/gzip", "application/x-tovel", "application/x-zx-"})
        EXPECT_EQ(desktop.find(type), std::string::npos) << type;
}

TEST(Install, IntoAPrefixPutsEveryFileInPlace)
{
    const support::ScratchDir dir;
    const RunResult r =
        runProgram({TOVEL_CMAKE, "--install", TOVEL_BINARY_DIR, "--prefix", dir.path()}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* file : {"bin/tovel-headless", "share/tovel/tovel.ini", "share/applications/tovel.desktop",
                             "share/mime/packages/tovel.xml", "share/icons/hicolor/scalable/apps/tovel.svg",
                             "share/man/man1/tovel.1", "share/man/man1/tovel-headless.1", "share/doc/tovel/copyright"})
        EXPECT_TRUE(std::filesystem::exists(dir.path(file))) << file;
    EXPECT_EQ(source("tovel.ini"), dir.read("share/tovel/tovel.ini"));
    // The manual pages are the programs' --help: every option, kind of file and key.
    const std::string manual = dir.read("share/man/man1/tovel.1");
    for (const char* text : {"\\-\\-configure", "\\-\\-fullscreen", "\\-\\-home", "\\-\\-tape\\-save",
                             "\\-\\-remote", "\\-\\-symbols", "\\-\\-version", ".SH FILES", ".sna", ".tzx", ".zip",
                             "F12", "Alt+F4", "Num Lock", "spectrum\\-roms"})
        EXPECT_NE(manual.find(text), std::string::npos) << text << " is not in tovel(1)";
    EXPECT_NE(dir.read("share/man/man1/tovel-headless.1").find("\\-\\-disassemble"), std::string::npos);
}

// The Debian package: stripped programs, a copyright file naming the
// licences, a real maintainer, and the desktop files above.
TEST(Install, ThePackageIsStrippedAndSaysWhoMadeItUnderWhichLicence)
{
    const support::ScratchDir dir;
    const RunResult made = runProgram({TOVEL_CPACK, "--config", std::string(TOVEL_BINARY_DIR) + "/CPackConfig.cmake",
                                       "-B", dir.path()},
                                      dir.path(), {}, 0, 300000);
    ASSERT_EQ(made.status, 0) << made.out;
    std::string deb;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().extension() == ".deb")
            deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << made.out;
    const RunResult unpacked = runProgram({"/usr/bin/dpkg-deb", "-x", deb, dir.path("root")});
    ASSERT_EQ(unpacked.status, 0) << unpacked.out;
    std::vector<std::string> programs = {"usr/bin/tovel-headless"};
#ifdef TOVEL_APP_BIN
    programs.push_back("usr/bin/tovel");
#endif
    for (const std::string& program : programs) {
        const RunResult sections = runProgram({"/usr/bin/readelf", "-S", "-W", dir.path("root/" + program)});
        ASSERT_EQ(sections.status, 0) << sections.out;
        EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << program << " is not stripped";
        EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << program << " carries its debugging data";
    }
    const std::string copyright = dir.read("root/usr/share/doc/tovel/copyright");
    EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
    EXPECT_NE(copyright.find("Files: *"), std::string::npos);
    EXPECT_NE(copyright.find("Files: src/video/Font.cpp"), std::string::npos) << "the console font has its own licence";
    EXPECT_NE(copyright.find("License: GPL-2"), std::string::npos);
    EXPECT_EQ(dir.read("root/usr/share/applications/tovel.desktop"), source("data/tovel.desktop"));
    EXPECT_EQ(dir.read("root/usr/share/mime/packages/tovel.xml"), source("data/tovel.xml"));

    const RunResult control = runProgram({"/usr/bin/dpkg-deb", "-f", deb, "Maintainer", "Package", "Recommends"});
    EXPECT_EQ(control.out, "Maintainer: Tovel developers <developers@tovel.dev>\nPackage: tovel\nRecommends: opense-basic\n");
}

}  // namespace
