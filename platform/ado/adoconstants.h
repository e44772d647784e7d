// The numeric values of ADO's enumerations that the data-access layer sets or reads: object states,
// connect modes, cursor locations and types, lock types, command types, catalogue schemas, field
// attributes, field statuses and field data types. The values are ADO's own, since callers compare them with
// numbers.
#pragma once

namespace ado {

// ObjectStateEnum
constexpr int adStateClosed = 0;
constexpr int adStateOpen = 1;

// ConnectModeEnum
constexpr int adModeUnknown = 0;
constexpr int adModeRead = 1;
constexpr int adModeShareExclusive = 12;

// CursorLocationEnum
constexpr int adUseServer = 2;
constexpr int adUseClient = 3;

// CursorTypeEnum
constexpr int adOpenUnspecified = -1;
constexpr int adOpenForwardOnly = 0;
constexpr int adOpenStatic = 3;

// LockTypeEnum
constexpr int adLockUnspecified = -1;
constexpr int adLockReadOnly = 1;
constexpr int adLockPessimistic = 2;

// CommandTypeEnum
constexpr int adCmdText = 1;

// SchemaEnum: the catalogue record sets of Connection::OpenSchema.
constexpr int adSchemaColumns = 4;
constexpr int adSchemaTables = 20;

// FieldAttributeEnum
constexpr int adFldMayBeNull = 0x40;
constexpr int adFldLong = 0x80;

// FieldStatusEnum (the values a fetched field can carry)
constexpr int adFieldOK = 0;
constexpr int adFieldCantConvertValue = 2;
constexpr int adFieldIsNull = 3;
constexpr int adFieldTruncated = 4;
constexpr int adFieldDataOverflow = 6;
constexpr int adFieldUnavailable = 8;

// DataTypeEnum
constexpr int adEmpty = 0;
constexpr int adSmallInt = 2;
constexpr int adInteger = 3;
constexpr int adSingle = 4;
constexpr int adDouble = 5;
constexpr int adCurrency = 6;
constexpr int adDate = 7;
constexpr int adBSTR = 8;
constexpr int adBoolean = 11;
constexpr int adDecimal = 14;
constexpr int adTinyInt = 16;
constexpr int adUnsignedTinyInt = 17;
constexpr int adUnsignedSmallInt = 18;
constexpr int adUnsignedInt = 19;
constexpr int adBigInt = 20;
constexpr int adUnsignedBigInt = 21;
constexpr int adGUID = 72;
constexpr int adBinary = 128;
constexpr int adChar = 129;
constexpr int adWChar = 130;
constexpr int adNumeric = 131;
constexpr int adDBDate = 133;
constexpr int adDBTime = 134;
constexpr int adDBTimeStamp = 135;
constexpr int adVarChar = 200;
constexpr int adLongVarChar = 201;
constexpr int adVarWChar = 202;
constexpr int adLongVarWChar = 203;
constexpr int adVarBinary = 204;
constexpr int adLongVarBinary = 205;

} // namespace ado
