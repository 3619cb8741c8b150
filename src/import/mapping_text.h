#pragma once

#include "import/mapping_store.h"

#include <QString>
#include <QStringList>

namespace ad::import {

// The mapping of a template's target tables as text, one line per fact,
// columns separated by tabs, indentation for the eye only:
//   转入库  凭证库
//     主库  PZ1.DBF
//     日期格式  YYMMDD  分隔符  /
//     串联  PZ2.DBF
//     拆分总计  2
//     字段  借方金额
//       +PZ1->JE  12          (item text and client field size)
//         替换  原值  替换为
//       条件  1  AND  PZ1->JD  等于  借   (TJID, AND/OR, field, operator, value)
QString mappingText(MappingStore &store, const QStringList &tables);

// Writes a mapping in that form: for every table it names, the main table,
// date layout, chained tables, items (through the editor's save), their
// substitution rules and the fields' conditions. One transaction; throws
// db::DbError with a Chinese message naming the line on bad input.
void loadMappingText(MappingStore &store, const QString &text);

} // namespace ad::import
