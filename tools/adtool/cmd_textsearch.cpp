// The text-file search and the joining of files.
#include "command.h"

#include "books/text_search.h"

// Searches text files for a string and prints each hit as path, line number and line text, or,
// with --join, merges the named files into one and does no search. The search reports through a
// Sink whose callbacks write to the output as hits arrive. Both modes turn SearchFailed into a
// message and exit code 1.
AD_COMMAND("textsearch", "文本 文件… [--join 输出文件]",
           "文本文件查找：列出各文件中含该文本的行（文件、行号、行文本，制表符分隔），最多30000条；"
           "--join 把列出的文件依次合并为一个文件（此时不写查找文本）",
           [](adtool::Context &c) {
               using namespace ad::books;
               QStringList args = c.args;
               const QString join = adtool::takeOption(args, "--join");
               if (!join.isEmpty()) {
                   // In this mode no search text is expected, so the first word is already a file.
                   if (args.isEmpty())
                       throw adtool::UsageError{QStringLiteral("缺少要合并的文件")};
                   try {
                       textsearch::joinFiles(args, join);
                   } catch (const textsearch::SearchFailed &f) {
                       c.err << f.message << "\n";
                       return 1;
                   }
                   return 0;
               }
               if (args.size() < 2)
                   throw adtool::UsageError{QStringLiteral("用法：textsearch 文本 文件…")};
               const QString text = args.takeFirst();
               if (text.isEmpty())
                   throw adtool::UsageError{QStringLiteral("请输入查找文本！")};
               textsearch::Sink sink;
               // A hit arrives as one string. Rebuilding it with an empty text gives just the
               // leading part, whose length tells where the line's own text starts; a 12-character
               // prefix means the text begins at index 12.
               sink.hit = [&](const QString &line) {
                   const textsearch::HitPlace p = textsearch::parseHitLine(line);
                   const QString prefix = textsearch::hitLine(p.path, p.line, QString());
                   c.out << p.path << "\t" << p.line << "\t" << adtool::tsvCell(line.mid(prefix.size())) << "\n";
               };
               sink.limitReached = [&] { c.err << QStringLiteral("最多只能查找出30000条记录！") << "\n"; };
               // The search takes a stop flag; nothing in this command sets it.
               std::atomic_bool stop{false};
               try {
                   textsearch::search(args, text, stop, sink);
               } catch (const textsearch::SearchFailed &f) {
                   c.err << f.message << "\n";
                   return 1;
               }
               return 0;
           });
