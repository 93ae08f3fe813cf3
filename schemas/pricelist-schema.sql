/*
 * Price-list database on the price server: the table precos_palvor.
 *
 * Plain DDL, to be applied to an existing empty database created with
 * DEFAULT CHARACTER SET WIN1252, e.g.
 *   isql-fb -q -ch UTF8 -user SYSDBA -password ... -i pricelist-schema.sql \
 *       127.0.0.1/3050:/path/palvor.fdb
 *
 * One row per product and edition: barcode, units per pack (QTD_FRAC) and,
 * for each of ten ICMS rates, the cost and the sale price of one pack
 * (CUSTOnn / VENDAnn, the digits being the rate without its decimal point:
 * 175 is 17.5 %). The column order is the one the publisher delivers.
 * precos only reads the table. No key is declared: a barcode stands once
 * in every edition the table keeps, and nothing else identifies a row.
 */

SET SQL DIALECT 3;

CREATE TABLE precos_palvor (
    NR_PRODUTO   INTEGER,
    DIGITO       CHAR(1),
    DESCRICAO    CHAR(50),
    NR_LABOR     BIGINT,
    NOMELAB      CHAR(50),
    APRESENT     CHAR(15),
    TABELA       SMALLINT,
    TIPO         SMALLINT,
    PORTARIA     CHAR(3),
    EDICAO       SMALLINT,
    ED_INCLU     SMALLINT,
    DATA_VIG     DATE,
    ALIQUOTA     SMALLINT,
    CODBAR       CHAR(14),
    CODBAR2      CHAR(14),
    PRINCATIVO   INTEGER,
    STREGESI     SMALLINT,
    REGMS        CHAR(20),
    GGREM        CHAR(20),
    NCM          CHAR(10),
    CLASSE       VARCHAR(3),
    CLASSENOM    CHAR(50),
    SUBCLASSE    INTEGER,
    SUBCLANOME   CHAR(50),
    CODIGODCB    BIGINT,
    DCBNOME      CHAR(50),
    QTD_FRAC     SMALLINT,
    CUSTO12      NUMERIC(18,2),
    CUSTO17      NUMERIC(18,2),
    CUSTO18      NUMERIC(18,2),
    CUSTO19      NUMERIC(18,2),
    CUSTO20      NUMERIC(18,2),
    CUSTO21      NUMERIC(18,2),
    CUSTO22      NUMERIC(18,2),
    VENDA12      NUMERIC(18,2),
    VENDA17      NUMERIC(18,2),
    VENDA18      NUMERIC(18,2),
    VENDA19      NUMERIC(18,2),
    VENDA20      NUMERIC(18,2),
    VENDA21      NUMERIC(18,2),
    VENDA22      NUMERIC(18,2),
    CLASSETP     VARCHAR(100),
    PRINATVNOM   CHAR(50),
    CUSTO175     NUMERIC(18,2),
    CUSTO195     NUMERIC(18,2),
    CUSTO205     NUMERIC(18,2),
    VENDA175     NUMERIC(18,2),
    VENDA195     NUMERIC(18,2),
    VENDA205     NUMERIC(18,2)
);

/* The highest-edition query (max(edicao)) and the latest-edition query
 * (first row by data_vig descending) are answered from these indexes. */
CREATE INDEX IX_PRECOS_PALVOR_EDICAO ON precos_palvor (EDICAO);
CREATE DESCENDING INDEX IX_PRECOS_PALVOR_DATA_VIG ON precos_palvor (DATA_VIG);

COMMIT;
