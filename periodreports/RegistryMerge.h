// The merge of two registry files by line position ("Объединить!"): two
// examination registries (records renumbered, amounts summed) or two
// attached-population files (record numbers shifted, counts summed). The
// result replaces the first file; on any refusal neither file changes.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QString>

namespace periodreports {

enum class MergeOutcome {
    NoFile,           // "Не задан файл"
    Unreadable,       // a file could not be read
    NotExamRegistry,  // "Второй файл - это не файл реестра XML"
    NotAttachedFile,  // "Это не файл прикрепленных"
    Malformed,        // a file does not hold the lines the merge reads
    WriteFailed,
    Merged,           // "Объединение реестров выполнено."
};

// Merges `second` into `first`, the outcome's message shown by `showBox`.
MergeOutcome MergeRegistries(const QString &first, const QString &second, const platform::ui::ShowBox &showBox);

} // namespace periodreports
