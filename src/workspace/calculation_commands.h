#pragma once

namespace ad::app {

class Tmhwinf1;

// 审计计算: 贷款利息 (N29Click), 固定资产 (N30Click), 坏帐准备 (N31Click),
// 存货计算 (N32Click) and 产成品 (N34Click).
void installCalculationCommands(Tmhwinf1 &bar);

} // namespace ad::app
