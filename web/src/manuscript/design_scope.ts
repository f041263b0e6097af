// The outline's design marker opens the design of one section. The design stage owns that scope
// and installs how it is set; until it has, the marker only selects the section.
let opener: (id: number) => void = () => {};

export function set_section_design_opener(open: (id: number) => void): () => void {
  opener = open;
  return () => {
    if (opener === open) opener = () => {};
  };
}

export function open_section_design(id: number): void {
  opener(id);
}
