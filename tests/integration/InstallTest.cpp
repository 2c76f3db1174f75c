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
                             "share/man/man1/tovel.1", "share/man/man1/tovel-headless.1"})
        EXPECT_TRUE(std::filesystem::exists(dir.path(file))) << file;
    EXPECT_EQ(source("tovel.ini"), dir.read("share/tovel/tovel.ini"));
}

}  // namespace
