#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and
# undefined-behaviour sanitizers. Not part of the normal build.
#   fuzz/build.sh             -> build-fuzz/ini_fuzz, build-fuzz/disk_fuzz, build-fuzz/snapshot_fuzz,
#                                build-fuzz/tzx_fuzz, build-fuzz/tap_fuzz, build-fuzz/state_fuzz
#   build-fuzz/ini_fuzz -dict=fuzz/ini.dict -max_total_time=600 corpus-dir fuzz/corpus
#   build-fuzz/disk_fuzz -max_len=20000 -max_total_time=600 corpus-dir fuzz/disk-corpus
#   build-fuzz/snapshot_fuzz -max_len=300000 -max_total_time=600 corpus-dir fuzz/snapshot-corpus
#   build-fuzz/tzx_fuzz -max_len=20000 -max_total_time=600 corpus-dir fuzz/tzx-corpus
#   build-fuzz/tap_fuzz -max_len=4000 -max_total_time=600 corpus-dir fuzz/tap-corpus
#   STATE_FUZZ_SEEDS=seeds build-fuzz/state_fuzz -runs=0 seeds   (writes a starting corpus)
#   build-fuzz/state_fuzz -max_total_time=600 corpus-dir seeds
#   build-fuzz/archive_fuzz -max_len=20000 -max_total_time=600 corpus-dir fuzz/archive-corpus
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=${CXX:-$(command -v clang++-14 || command -v clang++)}
mkdir -p build-fuzz
"$CXX" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc \
  fuzz/ini_fuzz.cpp src/ini/ini.cpp src/ini/headings.cpp src/ini/keys.cpp \
  src/ini/NumberScan.cpp src/config/Settings.cpp src/config/SettingsFile.cpp \
  src/io/InputFile.cpp src/io/SafeWrite.cpp \
  src/devices/Keyboard.cpp src/devices/KeyMap.cpp src/bus/IOManager.cpp \
  src/video/FrameBuffer.cpp src/video/Font.cpp \
  -o build-fuzz/ini_fuzz
echo "built build-fuzz/ini_fuzz"
"$CXX" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc \
  fuzz/disk_fuzz.cpp src/disk/DiskModel.cpp src/disk/Trd.cpp src/disk/Scl.cpp src/disk/HostUi.cpp \
  src/config/Settings.cpp src/io/InputFile.cpp src/io/SafeWrite.cpp \
  src/video/FrameBuffer.cpp src/video/Font.cpp \
  -o build-fuzz/disk_fuzz
echo "built build-fuzz/disk_fuzz"
"$CXX" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc \
  fuzz/snapshot_fuzz.cpp src/formats/Z80Snapshot.cpp src/formats/Szx.cpp src/devices/Memory.cpp \
  src/devices/PagingModel.cpp \
  src/config/Settings.cpp src/io/SafeWrite.cpp src/video/FrameBuffer.cpp src/video/Font.cpp \
  -lz -o build-fuzz/snapshot_fuzz
echo "built build-fuzz/snapshot_fuzz"
"$CXX" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc \
  fuzz/tzx_fuzz.cpp src/tape/Tzx.cpp src/tape/Csw.cpp src/tape/TapeImage.cpp src/tape/TapePlayer.cpp \
  -lz -o build-fuzz/tzx_fuzz
echo "built build-fuzz/tzx_fuzz"
"$CXX" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc \
  fuzz/tap_fuzz.cpp src/tape/Tap.cpp src/tape/TapeImage.cpp src/tape/TapePlayer.cpp \
  -o build-fuzz/tap_fuzz
echo "built build-fuzz/tap_fuzz"
# The machine's state runs the whole core.
core=$(ls src/{io,ini,config,bus,machine,z80,devices,video,sound,tape,disk,formats,debugger}/*.cpp)
# With the default settings file built in, as CMake builds it.
{ printf '#include "config/UserFolder.h"\nconst char* const builtInSettingsText = R"tovelini('
  cat tovel.ini
  printf ')tovelini";\n'; } > build-fuzz/BuiltInSettings.cpp
core="$core build-fuzz/BuiltInSettings.cpp"
"$CXX" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc -DTOVEL_VERSION='"fuzz"' \
  fuzz/state_fuzz.cpp $core \
  -lasound -lzip -lz -o build-fuzz/state_fuzz
echo "built build-fuzz/state_fuzz"
"$CXX" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc -DTOVEL_VERSION='"fuzz"' \
  fuzz/archive_fuzz.cpp $core \
  -lasound -lzip -lz -o build-fuzz/archive_fuzz
echo "built build-fuzz/archive_fuzz"
