#include "app/main_window.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillora"_s);
    QApplication::setOrganizationName(u"Quillora"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    quillora::MainWindow window;
    window.prepareAndShow();
    return QApplication::exec();
}
