// A table's grid: the column each cell takes, with cells of earlier rows reaching down by their
// row span, the column count, and the header rows.
import type { Json } from '../../lib/types';

export interface GridCell {
  row: number;
  /** Index of the cell within its row's list. */
  cell: number;
  column: number;
  colspan: number;
  rowspan: number;
  content: Json;
  align: string | null;
}

type Obj = { [key: string]: Json };

function is_obj(value: unknown): value is Obj {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function span(value: Json | undefined): number {
  return typeof value === 'number' && Number.isInteger(value) && value > 1 ? value : 1;
}

export function table_rows(table: Obj): Obj[][] {
  return (Array.isArray(table.rows) ? table.rows : []).map((row) => (Array.isArray(row) ? row.filter(is_obj) : []));
}

/** Grid columns of every cell, counted against `columns` (at least 1). */
export function grid_columns(rows: readonly Obj[][], columns: number): GridCell[][] {
  const count = Math.max(1, columns);
  // covered[r] holds the columns of row r taken by cells of earlier rows.
  const covered = new Map<number, Set<number>>();
  return rows.map((row, r) => {
    const taken = covered.get(r) ?? new Set<number>();
    let cursor = 0;
    return row.map((cell, c) => {
      let column = cursor;
      while (taken.has(column)) column += 1;
      const colspan = span(cell.colspan);
      const rowspan = span(cell.rowspan);
      for (let down = r; down < r + rowspan; down++) {
        let set = covered.get(down);
        if (set === undefined) covered.set(down, (set = new Set()));
        for (let col = column; col < Math.min(column + colspan, count); col++) set.add(col);
      }
      cursor = column + colspan;
      return {
        row: r,
        cell: c,
        column,
        colspan,
        rowspan,
        content: cell.content ?? [],
        align: typeof cell.align === 'string' ? cell.align : null,
      };
    });
  });
}

export interface TableGrid {
  rows: GridCell[][];
  columns: number;
  headerRows: number;
  aligns: (string | null)[];
}

export function table_grid(table: Obj): TableGrid {
  const declared = Array.isArray(table.columns) ? table.columns : [];
  const rows = table_rows(table);
  const first = grid_columns(rows, declared.length);
  let columns = Math.max(1, declared.length);
  for (const row of first) for (const cell of row) columns = Math.max(columns, cell.column + cell.colspan);
  const header = typeof table.header_rows === 'number' && table.header_rows > 0 ? Math.floor(table.header_rows) : 0;
  return {
    rows: grid_columns(rows, columns),
    columns,
    headerRows: Math.min(header, rows.length),
    aligns: declared.map((c) => (is_obj(c) && typeof c.align === 'string' ? c.align : null)),
  };
}
