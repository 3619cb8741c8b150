#pragma once

namespace ad::app {

class Tmhwinf1;

// 底稿附注 > 调整分录 > 整理 (N38Click), 显示 (N39Click), 汇总 (N40Click);
// 审计问题 > 整理 (N43Click), 显示 (N44Click); 报表附注 > 整理 (N47Click),
// 显示 (N48Click); 审计报告草稿 (N68Click); 财务帐表 > 重分类 (N11Click).
void installAdjustmentCommands(Tmhwinf1 &bar);

// 整理 of the adjusting entries as the paper import runs it after its
// papers came in.
void gatherAdjustingEntries();
// 整理 of the report notes (notes) or the audit issues, for the same.
void gatherRegions(bool notes);

} // namespace ad::app
