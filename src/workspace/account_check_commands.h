#pragma once

namespace ad::app {

class Tmhwinf1;

// 审计分析 > 科目比照分析 (N19Click) and 审计检查 > 开户行倒帐 (N24Click),
// 科目变动 (N25Click) and 科目余额方向检查 (N26Click).
void installAccountCheckCommands(Tmhwinf1 &bar);

} // namespace ad::app
