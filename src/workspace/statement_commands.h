#pragma once

namespace ad::app {

class Tmhwinf1;

// 财务帐表 > 初始化 (N6Click) and 算全年 (N7Click).
void installStatementCommands(Tmhwinf1 &bar);

} // namespace ad::app
