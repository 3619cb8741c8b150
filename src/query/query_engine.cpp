#include "query/query_engine.h"

#include <QPointer>

namespace ad::query {

static QPointer<Tzqueryrunf1> s_builder;
static QPointer<TWqueryrun1F> s_sampling;

Tzqueryrunf1::Tzqueryrunf1(QObject *parent) : QObject(parent)
{
    setObjectName("zqueryrunf1");
    s_builder = this;
}

TWqueryrun1F::TWqueryrun1F(QObject *parent) : QObject(parent)
{
    setObjectName("Wqueryrun1F");
    s_sampling = this;
}

Tzqueryrunf1 *zqueryrunf1()
{
    return s_builder;
}

TWqueryrun1F *Wqueryrun1F()
{
    return s_sampling;
}

} // namespace ad::query
