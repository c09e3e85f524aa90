#include "app/quillora_app.h"
#include "providers/provider_registry.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Quillora"_s);
    QApplication::setOrganizationName(u"Quillora"_s);
    QApplication::setApplicationVersion(QStringLiteral(QUILLORA_VERSION));

    quillora::ProviderRegistry registry;
    quillora::QuilloraApp root(registry);
    root.start();
    return QApplication::exec();
}
