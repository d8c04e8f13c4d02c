// Pictures of colpex for a person to look at: the main window after a short
// bench session against corvane on the simulated modem, and the set-up
// dialog. Run by screenshot.sh under a virtual X display; writes
// <folder>/colpex-window.png and <folder>/colpex-setup.png.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "colpex/mainframe.h"
#include "colpex/setupdialog.h"
#include "corvane/tests/kit.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  oxartest::World world(0.1, QStringLiteral("colpex-shot"));
  oxartest::SimProcess modem(world, QStringLiteral("iridium"), {"--gateway", world.path("gw")});
  if (!modem.ready()) return std::fprintf(stderr, "the modem simulator did not start\n"), 1;
  auto server = corvanetest::startCorvane(world);
  if (!server->waitServing()) return std::fprintf(stderr, "corvane did not start\n"), 1;

  CColpexFrame frame;
  frame.show();
  if (frame.Document().Connect(QStringLiteral("localhost"), server->port()) != CColpexDoc::ConnectResult::Connected)
    return std::fprintf(stderr, "no connection to corvane\n"), 1;
  const auto type = [&](const QString& line, const QString& until) {
    frame.InputPane()->setPlainText(line);
    QTest::keyClick(frame.InputPane(), Qt::Key_Return);
    loopclient::PumpUntil([&] { return frame.ReceivedPane()->toPlainText().contains(until); }, 30000);
  };
  type(QStringLiteral("RQST status"), QStringLiteral("No transmit in progress"));
  type(QStringLiteral("CONT Configure Iridium"), QStringLiteral("is set up"));
  type(QStringLiteral("CONT Load\\r\\n2\\r\\nCTD 14\\r\\nT 14.2 S 35.1"), QStringLiteral("Added to queue"));
  type(QStringLiteral("CONT Transmit current"), QStringLiteral("Transmit finished"));
  frame.InputPane()->setPlainText(QStringLiteral("RQST Config query"));
  QTest::qWait(200);
  const QString window = QDir(folder).filePath(QStringLiteral("colpex-window.png"));
  if (!frame.grab().save(window)) return std::fprintf(stderr, "cannot write %s\n", qPrintable(window)), 1;

  CColpexSetup setup(&frame);
  setup.m_strHandle = QStringLiteral("bench");
  setup.ToControls();
  setup.show();
  QTest::qWait(200);
  const QString dialog = QDir(folder).filePath(QStringLiteral("colpex-setup.png"));
  if (!setup.grab().save(dialog)) return std::fprintf(stderr, "cannot write %s\n", qPrintable(dialog)), 1;
  std::printf("%s\n%s\n", qPrintable(window), qPrintable(dialog));
  frame.Document().Close();
  return 0;
}
