/*
 * Download-log database on the price server: the table DOWNLOADS.
 *
 * Plain DDL, to be applied to an existing empty database created with
 * DEFAULT CHARACTER SET WIN1252, e.g.
 *   isql-fb -q -ch UTF8 -user SYSDBA -password ... -i downloads-schema.sql \
 *       127.0.0.1/3050:/path/precos.fdb
 *
 * One row per client (identified by its branch's CNPJ, with punctuation)
 * and day on which it downloaded the prices of an edition. The times are
 * the texts "hh:mm:ss" that the client showed; REVISTA names the price list.
 */

SET SQL DIALECT 3;

CREATE TABLE DOWNLOADS (
    CLI_CNPJ          VARCHAR(18) NOT NULL,
    DOW_DATA          TIMESTAMP NOT NULL,
    DOW_HORA_INICIAL  VARCHAR(8),
    DOW_HORA_FINAL    VARCHAR(8),
    PRE_NUMERO        INTEGER,
    REVISTA           VARCHAR(10),
    CONSTRAINT PK_DOWNLOADS PRIMARY KEY (CLI_CNPJ, DOW_DATA)
);

COMMIT;
