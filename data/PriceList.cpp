// Price-list reads.
#include "data/PriceList.h"

#include "data/Sql.h"

namespace data {

PriceList::PriceList(db::Transaction& tr)
    : walk_(tr, std::string(sql::priceListWalk.name)),
      latestEdition_(tr, sql::latestEdition.name, sql::latestEdition.text),
      highestEdition_(tr, sql::highestEdition.name, sql::highestEdition.text),
      descriptionCharset_(tr, sql::descriptionCharset.name, sql::descriptionCharset.text)
{
}

void PriceList::openWalk(const std::vector<std::string>& rateColumns)
{
    walk_.close();
    // The names are checked against the table's rate columns before they
    // become part of the text.
    binding_ = PriceListBinding(rateColumns, descriptionInUtf8());
    walk_.setSql(sql::priceListWalkText(binding_.rateColumns(), binding_.descriptionAsUtf8Bytes()));
    walk_.open();
    binding_.bind(walk_);
    row_ = PriceListRow{};
    if (!walk_.eof())
        binding_.read(walk_, row_);
}

bool PriceList::descriptionInUtf8()
{
    descriptionCharset_.close();
    descriptionCharset_.open();
    const std::string name = descriptionCharset_.eof() ? std::string() : descriptionCharset_.field("NAME").asText();
    descriptionCharset_.close();
    return name == "UTF8" || name == "UNICODE_FSS";
}

void PriceList::nextRow()
{
    walk_.next();
    if (!walk_.eof())
        binding_.read(walk_, row_);
}

std::optional<EditionInfo> PriceList::latestEdition()
{
    latestEdition_.close();
    latestEdition_.open();
    std::optional<EditionInfo> info;
    if (!latestEdition_.eof()) {
        info.emplace();
        info->editionText = latestEdition_.field("EDICAO").asText();
        info->edition = latestEdition_.field("EDICAO").asInt();
        info->validFromNull = latestEdition_.field("DATA_VIG").isNull();
        info->validFrom = latestEdition_.field("DATA_VIG").asDate();
    }
    latestEdition_.close();
    return info;
}

int PriceList::highestEdition()
{
    highestEdition_.open();
    const int edition = highestEdition_.field("EDICAO").asInt();
    highestEdition_.close();
    return edition;
}

}  // namespace data
