#include <QApplication>

#include "QtDialogs.h"
#include "Startup.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    quenlix::setUpApplication();
    const auto Form1 = quenlix::createMainWindow(std::make_unique<quenlix::QtDialogs>());
    Form1->show();
    return QApplication::exec();
}
