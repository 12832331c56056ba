// SheetJS reading a workbook's first sheet to CSV on standard output: as fast as it allows,
// dense sheets (an array of rows rather than an object keyed by cell address).
import { readFileSync } from "node:fs";
import XLSX from "xlsx";

const book = XLSX.read(readFileSync(process.argv[2]), { dense: true });
process.stdout.write(XLSX.utils.sheet_to_csv(book.Sheets[book.SheetNames[0]]));
