#pragma once

#include <QObject>

#include "core/connection.h"

class DataSet;

/// The data module: the one connection con1 and the scratch query freequery,
/// created once at start-up and kept to the end.
class Tdata : public QObject {
    Q_OBJECT
public:
    explicit Tdata(QObject *parent = nullptr);
    ~Tdata() override;

    /// The connection sequence: two attempts with the fixed messages. Returns
    /// false when the first attempt failed and the program is to end.
    bool DataModuleCreate();

    Connection con1;
    DataSet *freequery;

Q_SIGNALS:
    /// The first connection attempt succeeded; con1 is about to be closed and
    /// connected again from a fresh reading of SysConfig.ini.
    void firstAttemptSucceeded();
};

/// The program's data module; set while one exists.
extern Tdata *data;
