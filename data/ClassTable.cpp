// Reading and changing CLASSES.
#include "data/ClassTable.h"

#include "data/Sql.h"

namespace data {
namespace {

std::optional<std::string> textOf(const firebird::Statement& query, const char* column)
{
    const firebird::Field& field = query.field(column);
    if (field.isNull())
        return std::nullopt;
    return field.asText();
}

std::optional<int> intOf(const firebird::Statement& query, const char* column)
{
    const firebird::Field& field = query.field(column);
    if (field.isNull())
        return std::nullopt;
    return field.asInt();
}

ClassRecord recordOf(const firebird::Statement& query)
{
    return {textOf(query, "CLA_CODIGO"), textOf(query, "CLA_DESCRICAO"), intOf(query, "CLA_ABASTECERPRECO")};
}

void bindText(firebird::Statement& statement, const char* name, const std::optional<std::string>& text)
{
    if (text)
        statement.setText(name, *text);
    else
        statement.setNull(name);
}

void bindInt(firebird::Statement& statement, const char* name, std::optional<int> value)
{
    if (value)
        statement.setInt(name, *value);
    else
        statement.setNull(name);
}

}  // namespace

ClassTable::ClassTable(firebird::Transaction& tr)
    : listClasses_(tr, sql::listClasses.name, sql::listClasses.text),
      setClassFlag_(tr, sql::setClassFlag.name, sql::setClassFlag.text),
      insertClass_(tr, sql::insertClass.name, sql::insertClass.text),
      deleteClass_(tr, sql::deleteClass.name, sql::deleteClass.text),
      readClassBack_(tr, sql::readClassBack.name, sql::readClassBack.text)
{
}

std::vector<ClassRecord> ClassTable::readAll()
{
    std::vector<ClassRecord> rows;
    listClasses_.open();
    while (!listClasses_.eof()) {
        rows.push_back(recordOf(listClasses_));
        listClasses_.next();
    }
    listClasses_.close();
    return rows;
}

bool ClassTable::hasServerValues()
{
    firebird::Statement query(listClasses_.transaction(), sql::classColumnsWithServerValues.name,
                        sql::classColumnsWithServerValues.text);
    query.open();
    const bool found = query.field("N").asInt() > 0;
    query.close();
    return found;
}

std::uint64_t ClassTable::setFlag(const std::optional<std::string>& oldCode, std::optional<int> flag)
{
    bindInt(setClassFlag_, "CLA_ABASTECERPRECO", flag);
    bindText(setClassFlag_, "OLD_CLA_CODIGO", oldCode);
    return setClassFlag_.executeCountingRows();
}

std::uint64_t ClassTable::insert(std::optional<int> flag)
{
    bindInt(insertClass_, "CLA_ABASTECERPRECO", flag);
    return insertClass_.executeCountingRows();
}

std::uint64_t ClassTable::remove(const std::optional<std::string>& oldCode)
{
    bindText(deleteClass_, "OLD_CLA_CODIGO", oldCode);
    return deleteClass_.executeCountingRows();
}

std::optional<ClassRecord> ClassTable::readBack(const std::optional<std::string>& code)
{
    bindText(readClassBack_, "CLA_CODIGO", code);
    readClassBack_.open();
    std::optional<ClassRecord> found;
    if (!readClassBack_.eof())
        found = recordOf(readClassBack_);
    readClassBack_.close();
    return found;
}

}  // namespace data
