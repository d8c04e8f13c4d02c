// aclopen: makes the file or folder named on the command line usable by every
// local user. The whole command line after the program name is the path; the
// shell has already split it into words, so they are joined again with single
// blanks. No output, and the exit code is always 0. The one exception is a
// command line of "--version" alone, which prints the suite's version.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/access.h"
#include "platform/version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", plat::VersionLine(QStringLiteral("aclopen")).toLocal8Bit().constData());
    return 0;
  }
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) path += ' ';
    path += argv[i];
  }
  plat::OpenAccess(path.c_str());
  return 0;
}
