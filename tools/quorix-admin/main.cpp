// quorix-admin: sets up a database for Quorix (schema, first administrator,
// demonstration data).

#include <QCoreApplication>

#include "admin_tool.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return runAdminTool(QCoreApplication::arguments().mid(1));
}
