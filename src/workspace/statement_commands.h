#pragma once

#include <QStringList>

namespace ad::app {

class Tmhwinf1;

// 财务帐表 > 初始化 (N6Click), 算全年 (N7Click), 公式向导 (N9Click), 公式检查
// (N10Click) and 简式报表 (N86Click).
void installStatementCommands(Tmhwinf1 &bar);

// The word 算全年 ends with: the months it computed.
QString yearClosingLine(const QStringList &months);

} // namespace ad::app
