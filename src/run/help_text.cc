#include "run/help_text.h"

namespace dravix {

namespace {

constexpr std::string_view kBanner = "dravix ver.0.05 (C) the dravix developers\n";

constexpr std::string_view kUsage = "usage: dravix [-vhfDChIRlFO] [directory_name]\n";

constexpr std::string_view kHint = "option -h for details.\n";

// Neither help lists -j, and the English one has no line for -f: both as the
// program has always shown them.
constexpr std::string_view kEnglish =
    "options: \n"
    "-?        this help\n"
    "-v        version\n"
    "-d        next parameter will be directory name\n"
    "-C (file) set config filename\n"
    "-O (file) set output filename\n"
    "-h        .htm to .html\n"
    "-I        index.htm to index.html\n"
    "-R        recursive(?)\n"
    "-l        to lowercase\n"
    "-F        use unix like ftp command\n"
    "-t        use file of base time\n"
    "-T        update file of base time\n"
    "-c        use cd and cdup command to do'nt include\n"
    "          directory name for remote filename\n";

constexpr std::string_view kJapanese =
    "options: \n"
    "-?        \x82\xb1\x82\xcc\x83\x77\x83\x8b\x83\x76\x82\xf0\x95\x5c\x8e\xa6\n"  // -?        このヘルプを表示
    "-v        \x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x95\x5c\x8e\xa6\n"  // -v        バージョン表示
    "-d (dir)  \x8c\x9f\x8d\xf5\x91\xce\x8f\xdb\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x96\xbc\x8e\x77\x92\xe8\n"  // -d (dir)  検索対象ディレクトリ名指定
    "-C (file) \x90\xdd\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x8e\x77\x92\xe8\n"  // -C (file) 設定ファイル名指定
    "-O (file) \x8f\x6f\x97\xcd\x90\xe6\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x8e\x77\x92\xe8\n"  // -O (file) 出力先ファイル名指定
    "-h        \x8a\x67\x92\xa3\x8e\x71 .htm \x82\xf0 .html \x82\xd6\n"  // -h        拡張子 .htm を .html へ
    "-I        index.htm \x82\xf0 index.html \x82\xd6\n"  // -I        index.htm を index.html へ
    "-R        \x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x8d\xc4\x8b\x41\x8c\x9f\x8d\xf5\n"  // -R        ディレクトリ再帰検索
    "-l        \x91\x53\x95\x94\x8f\xac\x95\xb6\x8e\x9a\x89\xbb\n"  // -l        全部小文字化
    "-F        UNIX \x82\xcc ftp \x83\x89\x83\x43\x83\x4e\x82\xc8\x95\xb6\x96\x40\n"  // -F        UNIX の ftp ライクな文法
    "-f        TAMSU \x8e\x81\x8d\xec FTP.EXE \x97\x70\x95\xb6\x96\x40\n"  // -f        TAMSU 氏作 FTP.EXE 用文法
    "-t        \x8e\x9e\x8a\xd4\x8b\x4e\x93\x5f\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8e\x67\x97\x70\x82\xb7\x82\xe9\n"  // -t        時間起点ファイルを使用する
    "-T        \x8e\x9e\x8a\xd4\x8b\x4e\x93\x5f\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\x58\x90\x56\x82\xb7\x82\xe9\n"  // -T        時間起点ファイルを更新する
    "-c        \x83\x8a\x83\x82\x81\x5b\x83\x67\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xc9\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x96\xbc\x82\xf0\x8a\xdc\x82\xdf\x82\xb8\n"  // -c        リモートファイル名にディレクトリ名を含めず
    "          cd, cdup \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x8e\x67\x97\x70\n";  //           cd, cdup コマンドを使用

// __DATE__ " " __TIME__ is exactly the form the version shows:
// "Oct 28 2001 20:52:43", the day filled with a blank.
constexpr std::string_view kVersion =
    "dravix (C) the dravix developers\n"
    "version:  0.05\n"
    "compiled: " __DATE__ " " __TIME__ "\n";

}  // namespace

std::string_view usage_banner() { return kBanner; }
std::string_view usage_line() { return kUsage; }
std::string_view usage_hint() { return kHint; }
std::string_view help_english() { return kEnglish; }
std::string_view help_japanese() { return kJapanese; }
std::string_view version_text() { return kVersion; }

}  // namespace dravix
