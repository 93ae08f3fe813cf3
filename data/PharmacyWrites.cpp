// The pharmacy writes of the update run. Every value from outside the
// program (codes, dates, the digest) travels as a parameter.
#include "data/PharmacyWrites.h"

#include "data/BatchBlock.h"
#include "data/PackedFields.h"
#include "data/Sql.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace data {

struct PharmacyWrites::Batch {
    explicit Batch(firebird::Transaction& tr)
        : write(tr, batch::writeProductsName, batch::writeProductsText(kMaxBatch)),
          branch(write.parameter("FIL_CODIGO")), changedAt(write.parameter("ULTIMA_ALTERACAO")),
          digest(write.parameter("MD5")), count(write.parameter("N"))
    {
        for (const batch::WriteColumn& column : batch::writeProductsColumns)
            packed.push_back(write.parameter(std::string(column.packed)));
    }
    firebird::Statement write;
    firebird::Parameter branch;
    firebird::Parameter changedAt;
    firebird::Parameter digest;
    firebird::Parameter count;
    // In the order of batch::writeProductsColumns.
    std::vector<firebird::Parameter> packed;
};

PharmacyWrites::PharmacyWrites(firebird::Transaction& tr)
    : transaction_(tr), writePrice_(tr, sql::writePrice.name, sql::writePrice.text),
      markSupplier_(tr, sql::markSupplier.name, sql::markSupplier.text),
      recomputeMargins_(tr, sql::recomputeMargins.name, sql::recomputeMargins.text),
      recomputePromotionDiscounts_(tr, sql::recomputePromotionDiscounts.name, sql::recomputePromotionDiscounts.text),
      recomputeQuantityDiscounts_(tr, sql::recomputeQuantityDiscounts.name, sql::recomputeQuantityDiscounts.text)
{
}

void PharmacyWrites::writePrice(const PriceRow& row)
{
    writePrice_.setInt("FIL_CODIGO", row.branchCode);
    writePrice_.setInt("PRO_CODIGO", row.productCode);
    writePrice_.setTimestamp("ULTIMA_ALTERACAO", row.changedAt);
    writePrice_.setDecimal("PRO_CUSTO", row.packCost);
    writePrice_.setDecimal("PRO_VENDA", row.packSale);
    writePrice_.setDecimal("PRO_CUSTOFRACAO", row.fractionCost);
    writePrice_.setDecimal("PRO_VENDAFRACAO", row.fractionSale);
    writePrice_.setInt("PRO_FRACAO", row.fraction);
    writePrice_.setDouble("PRO_MARGEM", row.margin);
    writePrice_.setText("MD5", row.digest);
    writePrice_.execute();
}

void PharmacyWrites::markSupplier(std::int32_t productCode, const firebird::Date& validFrom)
{
    markSupplier_.setDate("PRO_VIGENCIA", validFrom);
    markSupplier_.setInt("PRO_CODIGO", productCode);
    markSupplier_.execute();
}

PharmacyWrites::~PharmacyWrites() = default;

void PharmacyWrites::writeProducts(const std::vector<ProductWrite>& products, std::int32_t branchCode,
                                   const firebird::Timestamp& changedAt, const std::string& digest)
{
    for (std::size_t first = 0; first < products.size(); first += kMaxBatch) {
        const int count = static_cast<int>(std::min<std::size_t>(kMaxBatch, products.size() - first));
        writeChunk(products.data() + first, count, branchCode, changedAt, digest);
    }
}

void PharmacyWrites::writeChunk(const ProductWrite* products, int count, std::int32_t branchCode,
                                const firebird::Timestamp& changedAt, const std::string& digest)
{
    std::array<std::string, batch::writeProductsColumns.size()> packed;
    for (std::size_t c = 0; c < packed.size(); ++c)
        packed[c].reserve(static_cast<std::size_t>(batch::writeProductsColumns[c].width * count));
    for (int k = 0; k < count; ++k) {
        const ProductWrite& p = products[k];
        const batch::MarginParts margin = batch::marginParts(p.margin);
        const std::string date = p.validFrom.iso();
        if (date.size() != 10)
            throw std::invalid_argument("data fora do alcance do lote de gravação: " + date);
        const std::string fields[] = {
            std::to_string(p.productCode), p.packCost.text(), p.fractionCost.text(), p.packSale.text(),
            p.fractionSale.text(), std::to_string(p.fraction), std::string(), date};
        for (std::size_t c = 0; c < packed.size(); ++c) {
            const int width = batch::writeProductsColumns[c].width;
            if (c != batch::kMarginColumn) {
                batch::appendField(packed[c], fields[c], width, "gravação");
                continue;
            }
            batch::appendInteger(packed[c], margin.digits, batch::kMarginDigits, "gravação");
            batch::appendInteger(packed[c], margin.exponent, width - batch::kMarginDigits, "gravação");
        }
    }
    if (!batch_)
        batch_ = std::make_unique<Batch>(transaction_);
    firebird::Statement& write = batch_->write;
    write.setInt(batch_->branch, branchCode);
    write.setTimestamp(batch_->changedAt, changedAt);
    write.setText(batch_->digest, digest);
    write.setInt(batch_->count, count);
    for (std::size_t c = 0; c < packed.size(); ++c)
        write.setText(batch_->packed[c], packed[c]);
    write.execute();
}

void PharmacyWrites::recomputeMargins()
{
    recomputeMargins_.execute();
}

void PharmacyWrites::recomputePromotionDiscounts(std::int32_t branchCode)
{
    recomputePromotionDiscounts_.setInt("FIL_CODIGO", branchCode);
    recomputePromotionDiscounts_.execute();
}

void PharmacyWrites::recomputeQuantityDiscounts(std::int32_t branchCode)
{
    recomputeQuantityDiscounts_.setInt("FIL_CODIGO", branchCode);
    recomputeQuantityDiscounts_.execute();
}

}  // namespace data
