#pragma once

// The programs' application object: an error no window handled itself is
// shown in a box and the program runs on, so that a refused command (a
// library the installation lacks, say) never ends the program and loses
// what other windows hold.

#include <QApplication>

namespace platform::ui {

class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace platform::ui
