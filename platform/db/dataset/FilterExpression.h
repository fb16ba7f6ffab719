#pragma once
// A dataset filter text such as "VISIT_IS_AG = 1", "SERVED=NULL",
// "INPUTDATE >='31.01.2024'" or "(IS_AG > 0) AND (IS_AG < 3)": comparisons
// (=, <>, <, >, <=, >=), AND, OR, NOT, IS [NOT] NULL, [NOT] LIKE with % and _,
// parentheses, field names, text in single quotes, numbers and NULL.
// A comparison with NULL on either side is not true (except "= NULL" and
// "<> NULL", which test for NULL); text in quotes compared with a date field
// is read as "DD.MM.YYYY".

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace platform::db {

class FilterExpression {
public:
    FilterExpression();
    ~FilterExpression();
    FilterExpression(const FilterExpression &);
    FilterExpression &operator=(const FilterExpression &);
    FilterExpression(FilterExpression &&) noexcept;
    FilterExpression &operator=(FilterExpression &&) noexcept;

    // Throws Error (ErrorKind::Database) with a Russian message on bad syntax.
    static FilterExpression parse(const QString &text);

    bool isEmpty() const;
    QStringList fieldNames() const;
    // Gives every field name its column number; resolve returns -1 for an
    // unknown name, which throws Error.
    void bind(const std::function<int(const QString &)> &resolve);
    // True when the row whose values `value(column)` gives passes.
    bool matches(const std::function<QVariant(int)> &value, bool caseInsensitive = false) const;

    struct Node;
private:
    std::shared_ptr<Node> root_;
};

} // namespace platform::db
