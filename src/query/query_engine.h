#pragma once

#include <QObject>

namespace ad::query {

// The SQL builder of the query engine, kept for the whole run; other
// subsystems call its methods through zqueryrunf1().
class Tzqueryrunf1 : public QObject {
    Q_OBJECT
public:
    explicit Tzqueryrunf1(QObject *parent = nullptr);
};

// The sampling engine, kept for the whole run (Wqueryrun1F()).
class TWqueryrun1F : public QObject {
    Q_OBJECT
public:
    explicit TWqueryrun1F(QObject *parent = nullptr);
};

Tzqueryrunf1 *zqueryrunf1();
TWqueryrun1F *Wqueryrun1F();

} // namespace ad::query
