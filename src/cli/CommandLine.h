#pragma once
// The nephelon command line: picks the command, parses its arguments, runs
// it, and returns the process exit status (0 success, 1 failure, 2 usage).

#include <QStringList>

namespace nephelon {

class Drawing;
class Network;

// arguments as QCoreApplication::arguments() gives them (program name first).
// drawing: the parts that draw, in the drawing program; network: the parts
// on the network, in the network and the drawing programs. Null in the
// command program, which runs only the command lines that need neither.
[[nodiscard]] int runCommandLine(const QStringList& arguments, Drawing* drawing, Network* network);

// Whether that command line renders a chart, and so needs a widgets
// application; the others run on a plain core application.
[[nodiscard]] bool commandLineDraws(const QStringList& arguments);

// Whether that command line, drawing nothing, needs the network parts:
// serve, fetch and the long-running cycle.
[[nodiscard]] bool commandLineNeedsNetwork(const QStringList& arguments);

// Whether that command line opens the window for a person, and so needs a
// display rather than an offscreen one.
[[nodiscard]] bool commandLineOpensWindow(const QStringList& arguments);

// The command line without the options Qt's applications read themselves
// (-style Fusion, -stylesheet=F, -platform P, -reverse, ...; one dash or
// two), which a widgets application has taken out of its arguments already
// and a core application leaves in.
[[nodiscard]] QStringList withoutQtOptions(const QStringList& arguments);
// Whether it names Qt's platform (-platform P).
[[nodiscard]] bool choosesQtPlatform(const QStringList& arguments);

}  // namespace nephelon
