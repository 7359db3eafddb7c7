//! inner
/// outer "# text
/** block /* nested */ */
/*! inner block */
//// plain
/*** plain */ /**/ x
